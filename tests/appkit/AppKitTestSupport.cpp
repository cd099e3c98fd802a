/*
 * Runs one named test in a fresh copy of the current test program with an altered environment, and
 * hands back its combined output and exit status.
 */
#include "AppKitTestSupport.h"

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace xtest {

ChildResult runChildTest(const std::string &testName, const std::map<std::string, std::optional<std::string>> &env) {
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name)) vars.push_back(entry);
    }
    for (const auto &[name, value] : env)
        if (value) vars.push_back(name + "=" + *value);
    // Taken only once vars is complete, because growing it could move the strings these pointers
    // refer to.
    std::vector<char *> envp;
    for (std::string &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string filter = "--gtest_filter=" + testName;
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char *> argv = {const_cast<char *>("/proc/self/exe"), filter.data(), disabled.data(), nullptr};

    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    // With the parent's write end left open, the read loop would never see the end of the output.
    close(fds[1]);
    ChildResult result;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        result.output.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after draining the pipe; a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    return result;
}

} // namespace xtest
