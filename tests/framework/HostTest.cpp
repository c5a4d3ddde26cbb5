// The folders beside the plug-in file: the path service's joining and its folder names matched
// without regard to case.

#include "framework/Host.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using fxtest::TempFolder;

TEST(PathBesidePlugin, JoinsThePluginFolder)
{
    EXPECT_EQ(fx::pathBesidePlugin("/opt/orvo/plug-ins/Orvo.so", "Textures", "paper.jpg"),
              "/opt/orvo/plug-ins/Textures/paper.jpg");
    EXPECT_EQ(fx::pathBesidePlugin("/opt/orvo/plug-ins/Orvo.so", "Presets", nullptr), "/opt/orvo/plug-ins/Presets/");
    EXPECT_EQ(fx::pathBesidePlugin("Orvo.so", "Vignettes", "circle.png"), "./Vignettes/circle.png");
    EXPECT_EQ(fx::pathBesidePlugin("/Orvo.so", nullptr, "x"), "//x");
}

TEST(PathBesidePlugin, MatchesTheFolderWithoutRegardToCase)
{
    TempFolder tmp;
    fs::create_directories(tmp.path / "Textures");
    fs::create_directories(tmp.path / "vignettes");
    const std::string plugin = (tmp.path / "Orvo.so").string();
    const std::string dir = tmp.path.string();
    EXPECT_EQ(fx::pathBesidePlugin(plugin, "textures", "paper.png"), dir + "/Textures/paper.png");
    EXPECT_EQ(fx::pathBesidePlugin(plugin, "TEXTURES", nullptr), dir + "/Textures/");
    EXPECT_EQ(fx::pathBesidePlugin(plugin, "Vignettes", "circle.png"), dir + "/vignettes/circle.png");
    // Nothing matches: the name as given.
    EXPECT_EQ(fx::pathBesidePlugin(plugin, "Presets", nullptr), dir + "/Presets/");

    // The spelling that exists wins; among other matches the first in byte order.
    fs::create_directories(tmp.path / "textures");
    EXPECT_EQ(fx::entryIgnoringCase(dir, "textures"), "textures");
    EXPECT_EQ(fx::entryIgnoringCase(dir, "Textures"), "Textures");
    EXPECT_EQ(fx::entryIgnoringCase(dir, "TEXTURES"), "Textures");
    EXPECT_EQ(fx::entryIgnoringCase(dir + "/missing", "Textures"), "Textures");
    EXPECT_EQ(fx::entryIgnoringCase(dir, ""), "");
}

} // namespace
