// Test support: the folder a test writes its pictures and sounds to, never the folder it was run
// from. Runs on the test's main thread.
#pragma once

#include <filesystem>

namespace testing {
class TestEventListener;
}

namespace test_support {

// $DEMO_TEST_ARTIFACTS when set. Otherwise a temporary folder of the running test's own, made on
// first use: named on stderr when the test fails, removed when it passes.
std::filesystem::path artifact_folder();

// What names or removes that temporary folder as each test ends; the tests' main installs it.
testing::TestEventListener* new_artifact_listener();

}  // namespace test_support
