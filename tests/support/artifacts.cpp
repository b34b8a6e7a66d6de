// Test support: the artifact folder, and the listener that names or removes a temporary one as
// each test ends. Runs on the test's main thread.
#include "tests/support/artifacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_support {
namespace {

std::filesystem::path temporary;  // empty until a test asks for a folder with none set

class ArtifactListener : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo& test) override {
        if (temporary.empty()) return;
        if (test.result()->Failed()) {
            std::fprintf(stderr, "%s.%s wrote its files to %s\n", test.test_suite_name(), test.name(),
                         temporary.c_str());
        } else {
            std::error_code ignored;
            std::filesystem::remove_all(temporary, ignored);
        }
        temporary.clear();
    }
};

}  // namespace

std::filesystem::path artifact_folder() {
    if (const char* dir = std::getenv("DEMO_TEST_ARTIFACTS")) {
        std::filesystem::create_directories(dir);
        return dir;
    }
    if (temporary.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "demo-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no temporary folder for the test's files at " << pattern;
            return std::filesystem::temp_directory_path();
        }
        temporary = pattern;
    }
    return temporary;
}

testing::TestEventListener* new_artifact_listener() { return new ArtifactListener; }

}  // namespace test_support
