#pragma once
// Installed use over a scratch tree: the administrator's directory, the program's and the
// user's (not made until something makes it).

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "platform/places.h"
#include "support/temporary_directory.h"

namespace vantrel::testing {

class InstalledPlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeTemporaryDirectory("vantrel-places-");
        ASSERT_FALSE(root.empty());
        program = root / "program";
        system = root / "etc";
        user = root / "home" / ".config" / "vantrel";
        std::filesystem::create_directories(program);
        std::filesystem::create_directories(system);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    Places Installed() const {
        Places places;
        places.programDirectory = program.string();
        places.portable = false;
        places.userDirectory = user.string();
        places.systemDirectory = system.string();
        return places;
    }

    std::filesystem::path root, program, system, user;
};

}  // namespace vantrel::testing
