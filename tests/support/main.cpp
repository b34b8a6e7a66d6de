// The test executables' main. Runs on the main thread of each test executable.
//
// The picture tests share the demo's process-lifetime state (start-up runs once a process), so
// each test needs a process of its own. ctest runs one test per process; run whole, or with a
// filter that selects several, the executable starts itself once per selected test with that
// test alone and DEMO_TEST_IN_THIS_PROCESS set, and reports each child's result in GoogleTest's
// words. With DEMO_TEST_IN_THIS_PROCESS set every selected test runs in this one process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/artifacts.h"

namespace {

constexpr const char* kInThisProcess = "DEMO_TEST_IN_THIS_PROCESS";
// The suites that look into legacy GL state (tests/CMakeLists.txt): run by hand, with DEMO_GL
// unset, they get legacy GL as ctest gives it them.
constexpr const char* kLegacySuites = LEGACY_GL_STATE_SUITES;

// GoogleTest's filter patterns: '*' any run of characters, '?' one.
bool glob_matches(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') return glob_matches(pattern + 1, name) || (*name != '\0' && glob_matches(pattern, name + 1));
    return *name != '\0' && (*pattern == '?' || *pattern == *name) && glob_matches(pattern + 1, name + 1);
}

bool is_legacy_suite_test(const std::string& test) {
    std::string_view patterns = kLegacySuites;
    while (!patterns.empty()) {
        const size_t end = std::min(patterns.find(':'), patterns.size());
        if (glob_matches(std::string(patterns.substr(0, end)).c_str(), test.c_str())) return true;
        patterns.remove_prefix(std::min(end + 1, patterns.size()));
    }
    return false;
}

// A filter that names exactly one test, as ctest's runs give: no pattern, no list, no exclusion.
bool names_one_test(const std::string& filter) { return filter.find_first_of("*?:-") == std::string::npos; }

struct Child {
    int status;
    std::string output;  // stdout and stderr as they came
};

// Runs this executable again with these arguments and the marker set; waits for it.
Child run_self(const std::vector<std::string>& args, bool legacy_gl) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, "no pipe to a child\n"};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        setenv(kInThisProcess, "1", 1);
        if (legacy_gl) setenv("DEMO_GL", "legacy", 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        std::perror("exec of the test executable");
        _exit(127);
    }
    close(pipe_ends[1]);
    Child child{-1, {}};
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) child.output.append(buffer, size_t(n));
        else if (errno != EINTR) break;
    }
    close(pipe_ends[0]);
    if (pid < 0) return {-1, "no child process\n"};
    while (waitpid(pid, &child.status, 0) < 0 && errno == EINTR) {
    }
    return child;
}

// The tests the filter selects, in GoogleTest's order, from a listing by a child.
std::vector<std::string> selected_tests(const std::string& program, const std::string& filter) {
    const Child listing = run_self({program, "--gtest_list_tests", "--gtest_filter=" + filter}, false);
    std::vector<std::string> tests;
    std::string suite;
    size_t at = 0;
    while (at < listing.output.size()) {
        const size_t end = std::min(listing.output.find('\n', at), listing.output.size());
        std::string line = listing.output.substr(at, end - at);
        at = end + 1;
        line = line.substr(0, line.find("  #"));  // a parameter's note
        if (line.empty()) continue;
        if (line[0] != ' ') {
            suite = line;
        } else {
            const std::string name = line.substr(line.find_first_not_of(' '));
            const bool disabled = suite.rfind("DISABLED_", 0) == 0 || name.rfind("DISABLED_", 0) == 0;
            if (!disabled || GTEST_FLAG_GET(also_run_disabled_tests)) tests.push_back(suite + name);
        }
    }
    return tests;
}

// A child's own lines but GoogleTest's frame around its one test, which this process prints.
void print_what_the_child_said(const std::string& output) {
    std::vector<std::string> kept;
    size_t at = 0;
    while (at < output.size()) {
        const size_t end = std::min(output.find('\n', at), output.size());
        std::string line = output.substr(at, end - at);
        at = end + 1;
        const bool frame = line.rfind("[==========]", 0) == 0 || line.rfind("[----------]", 0) == 0 ||
                           line.rfind("[ RUN      ]", 0) == 0 || line.rfind("[       OK ]", 0) == 0 ||
                           line.rfind("[  PASSED  ]", 0) == 0 || line.rfind("[  FAILED  ]", 0) == 0 ||
                           line.rfind("[  SKIPPED ]", 0) == 0 || line.rfind("Note: Google Test filter", 0) == 0 ||
                           line.find("FAILED TEST") != std::string::npos;
        // A blank line only between two of the child's own.
        if (!frame && !(line.empty() && (kept.empty() || kept.back().empty()))) kept.push_back(std::move(line));
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    for (const std::string& line : kept) std::printf("%s\n", line.c_str());
}

int run_each_in_a_child(const std::vector<std::string>& original_args, const std::vector<std::string>& tests) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    const bool demo_gl_set = std::getenv("DEMO_GL") != nullptr;
    std::vector<std::string> args;
    for (const std::string& a : original_args)
        if (a.rfind("--gtest_filter", 0) != 0) args.push_back(a);
    args.emplace_back();

    std::printf("[==========] Running %zu tests, each in a process of its own.\n", tests.size());
    std::vector<std::string> failed;
    size_t skipped = 0;
    const Clock::time_point all_start = Clock::now();
    for (const std::string& test : tests) {
        std::printf("[ RUN      ] %s\n", test.c_str());
        std::fflush(stdout);
        args.back() = "--gtest_filter=" + test;
        const Clock::time_point start = Clock::now();
        const Child child = run_self(args, !demo_gl_set && is_legacy_suite_test(test));
        const long took = ms(Clock::now() - start);
        const bool passed = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
        if (!passed) print_what_the_child_said(child.output);
        if (WIFSIGNALED(child.status)) std::printf("The test's process ended on signal %d.\n", WTERMSIG(child.status));
        if (passed && child.output.find("[  SKIPPED ] " + test) != std::string::npos) {
            print_what_the_child_said(child.output);
            std::printf("[  SKIPPED ] %s (%ld ms)\n", test.c_str(), took);
            ++skipped;
        } else {
            std::printf("%s %s (%ld ms)\n", passed ? "[       OK ]" : "[  FAILED  ]", test.c_str(), took);
        }
        if (!passed) failed.push_back(test);
        std::fflush(stdout);
    }
    std::printf("[==========] %zu tests ran, each in a process of its own. (%ld ms total)\n", tests.size(),
                ms(Clock::now() - all_start));
    std::printf("[  PASSED  ] %zu tests.\n", tests.size() - failed.size() - skipped);
    if (skipped > 0) std::printf("[  SKIPPED ] %zu tests.\n", skipped);
    if (!failed.empty()) {
        std::printf("[  FAILED  ] %zu tests, listed below:\n", failed.size());
        for (const std::string& test : failed) std::printf("[  FAILED  ] %s\n", test.c_str());
    }
    return failed.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> original_args(argv, argv + argc);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(test_support::new_artifact_listener());

    const std::string filter = GTEST_FLAG_GET(filter);
    bool asked_for_help = false;
    for (const std::string& a : original_args)
        asked_for_help = asked_for_help || a == "--help" || a == "-h" || a == "-?" || a == "--gtest_help";
    if (std::getenv(kInThisProcess) != nullptr || GTEST_FLAG_GET(list_tests) || asked_for_help) {
        return RUN_ALL_TESTS();
    }
    if (names_one_test(filter)) {
        if (std::getenv("DEMO_GL") == nullptr && is_legacy_suite_test(filter)) setenv("DEMO_GL", "legacy", 1);
        return RUN_ALL_TESTS();
    }
    const std::vector<std::string> tests = selected_tests(original_args[0], filter);
    if (tests.size() <= 1) {
        if (tests.size() == 1 && std::getenv("DEMO_GL") == nullptr && is_legacy_suite_test(tests[0]))
            setenv("DEMO_GL", "legacy", 1);
        return RUN_ALL_TESTS();
    }
    return run_each_in_a_child(original_args, tests);
}
