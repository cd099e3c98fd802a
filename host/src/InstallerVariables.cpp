/*
 * Keeps the installer variables in a map and serves plug-ins through two static functions placed
 * in the callback table. These callbacks receive no object pointer, so they reach the map through
 * current_, which is the object constructed last.
 */
#include "InstallerVariables.h"

#include <Carbon/MacMemory.h>

#include <cstring>

namespace host {

InstallerVariables *InstallerVariables::current_ = nullptr;

namespace {

// The first byte is the length: 3, 'a', 'b', 'c' gives "abc". Null gives an empty string.
std::string fromPascal(ConstStr255Param p) { return p ? std::string(reinterpret_cast<const char *>(p + 1), p[0]) : ""; }

// 255 is the largest length that a Pascal string's length byte can hold.
std::string cut(const std::string &s) { return s.size() > 255 ? s.substr(0, 255) : s; }

} // namespace

InstallerVariables::InstallerVariables() {
    table_[kVISEGetVariableProcIndex] = reinterpret_cast<VISECallBackProc>(&InstallerVariables::getVariable);
    table_[kVISESetVariableProcIndex] = reinterpret_cast<VISECallBackProc>(&InstallerVariables::setVariable);
    current_ = this;
}

InstallerVariables::~InstallerVariables() {
    if (lastRead_) DisposeHandle(lastRead_);
    // A newer object may have taken over current_ and must stay registered.
    if (current_ == this) current_ = nullptr;
}

void InstallerVariables::set(const std::string &name, const std::string &value) { values_[cut(name)] = cut(value); }

bool InstallerVariables::get(const std::string &name, std::string &value) const {
    auto it = values_.find(name);
    if (it == values_.end()) return false;
    value = it->second;
    return true;
}

void InstallerVariables::getVariable(ConstStr255Param name, Handle *value) {
    if (!value) return;
    *value = nullptr;
    InstallerVariables *self = current_;
    if (!self || !name) return;
    // Released before the lookup, so the handle from an earlier read is gone even when this name
    // turns out to be unknown.
    if (self->lastRead_) {
        DisposeHandle(self->lastRead_);
        self->lastRead_ = nullptr;
    }
    std::string text;
    if (!self->get(fromPascal(name), text)) return;
    Handle h = NewHandle(Size(text.size()));
    if (!h) return;
    if (!text.empty()) memcpy(*h, text.data(), text.size());
    self->lastRead_ = h;
    *value = h;
}

SInt16 InstallerVariables::setVariable(ConstStr255Param name, ConstStr255Param value) {
    InstallerVariables *self = current_;
    if (!self || !name || !value) return paramErr;
    self->set(fromPascal(name), fromPascal(value));
    return noErr;
}

} // namespace host
