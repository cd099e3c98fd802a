// Property-list text written by hand, so that the tests do not lean on the
// property-list writer under test elsewhere.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xtest {

std::string plString(const std::string &s);
std::string plInteger(long long v);
std::string plBool(bool v);
std::string plArray(const std::vector<std::string> &items);
std::string plStrings(const std::vector<std::string> &strings); // an array of strings
std::string plDict(const std::vector<std::pair<std::string, std::string>> &entries);
// A whole XML property-list document around the root value.
std::string plDocument(const std::string &rootValue);
void writePlist(const std::string &path, const std::string &rootValue);

} // namespace xtest
