// The kept texture: read once per file name and channel width, a failed read remembered until the
// key changes, and only plain file names inside the folder opened (the host is not even asked for
// the others).

#include "framework/Host.h"
#include "imaging/texture/KeptTexture.h"
#include "imaging/texture/TextureEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A host whose folders live in a temporary folder; it counts the paths it is asked for and installs
// itself for its lifetime.
struct CountingHost : fx::Host {
    fxtest::TempFolder folder;
    int asked = 0;
    std::string lastProduct;
    fx::Host* previous = fx::host();

    CountingHost()
    {
        std::filesystem::create_directories(folder.path / "Textures" / "sub");
        fx::setHost(this);
    }
    ~CountingHost() override { fx::setHost(previous); }
    CountingHost(const CountingHost&) = delete;
    CountingHost& operator=(const CountingHost&) = delete;

    std::string resolvePath(const char* product, const char* sub, const char* file) override
    {
        ++asked;
        lastProduct = product ? product : "";
        return (folder.path / sub).string() + "/" + (file ? file : "");
    }

    // A grey PNG of 3 × 2 pixels of one level at "Textures/<name>".
    void write(const std::string& name, int level)
    {
        imaging::PngPicture p;
        p.width = 3;
        p.height = 2;
        p.samples.assign(6, static_cast<uint16_t>(level));
        folder.write(("Textures/" + name).c_str(), imaging::encodePng(p));
    }
};

int32_t level(const fx::ImageRef& texture)
{
    return texture->bytesPerChannel == 2 ? texture->rowAs<uint16_t>(1)[2] : texture->rowAs<uint8_t>(1)[2];
}

TEST(KeptTexture, PlainFileNames)
{
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"paper.png", true}, {"a b.jpg", true},  {"..paper.png", true}, {"paper..png", true}, {"...", true},
        {nullptr, false},    {"", false},        {".", false},          {"..", false},        {"sub/paper.png", false},
        {"sub\\paper.png", false}, {"/paper.png", false}, {"../paper.png", false}, {"paper.png/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imaging::plainFileName(c.name), c.plain) << (c.name ? c.name : "(null)");
}

// The key is the file name and the channel width of the last call; only a change of either reads,
// and only the last key is kept. The product and the folder go to the host's path service.
TEST(KeptTexture, ReadsOncePerNameAndChannelWidth)
{
    CountingHost host;
    host.write("a.png", 200);
    host.write("b.png", 10);
    imaging::KeptTexture kept("Product", "Textures");
    struct Step {
        const char* name;
        int32_t bytes;
        bool reads;
        int32_t level;
    };
    const Step steps[] = {
        {"a.png", 1, true, 200},    {"a.png", 1, false, 200}, {"a.png", 2, true, 25700},
        {"a.png", 2, false, 25700}, {"b.png", 2, true, 1285}, {"a.png", 2, true, 25700},
        {"a.png", 1, true, 200},
    };
    int asked = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.bytes));
        const fx::Image* before = kept.texture().get();
        EXPECT_EQ(kept.update(s.name, s.bytes), s.reads);
        asked += s.reads ? 1 : 0;
        EXPECT_EQ(host.asked, asked);
        ASSERT_TRUE(kept.texture());
        EXPECT_EQ(kept.texture()->bytesPerChannel, s.bytes);
        EXPECT_EQ(kept.texture()->channels, 1);
        EXPECT_EQ(level(kept.texture()), s.level);
        if (!s.reads) {
            EXPECT_EQ(kept.texture().get(), before);
        }
    }
    EXPECT_EQ(host.lastProduct, "Product");

    // The texture is kept, not the file: removing it changes nothing until the key changes.
    std::filesystem::remove(host.folder.path / "Textures" / "a.png");
    EXPECT_FALSE(kept.update("a.png", 1));
    EXPECT_TRUE(kept.texture());
    EXPECT_TRUE(kept.update("a.png", 2));
    EXPECT_FALSE(kept.texture());
}

// A failed read is remembered: the file appearing later is not read until the key changes.
TEST(KeptTexture, RemembersAFailedRead)
{
    CountingHost host;
    imaging::KeptTexture kept("Product", "Textures");
    EXPECT_TRUE(kept.update("late.png", 1));
    EXPECT_FALSE(kept.texture());
    host.write("late.png", 77);
    EXPECT_FALSE(kept.update("late.png", 1));
    EXPECT_FALSE(kept.texture());
    EXPECT_EQ(host.asked, 1);
    EXPECT_TRUE(kept.update("late.png", 2));
    ASSERT_TRUE(kept.texture());
    EXPECT_EQ(level(kept.texture()), 9895);  // trunc(77 × 128.5 + 0.5)
}

// A name with a directory part, "." or ".." gives none without asking the host, even when the file
// it names exists; the refusal is kept like a failed read, and a plain name after it reads again.
TEST(KeptTexture, RefusesNamesOutsideTheFolder)
{
    CountingHost host;
    host.write("a.png", 200);
    host.write("sub/a.png", 200);
    host.write("sub\\a.png", 200);  // on systems where '\\' is an ordinary character
    const char* const refused[] = {nullptr, "", ".", "..", "sub/a.png", "sub\\a.png", "../Textures/a.png",
                                   "./a.png"};
    for (const char* name : refused) {
        SCOPED_TRACE(name ? name : "(null)");
        for (int32_t bytes : {1, 2}) {
            imaging::KeptTexture kept("Product", "Textures");
            EXPECT_TRUE(kept.update(name, bytes));
            EXPECT_FALSE(kept.texture());
            EXPECT_FALSE(kept.update(name, bytes));
            EXPECT_FALSE(kept.texture());
            EXPECT_EQ(host.asked, 0);
            EXPECT_TRUE(kept.update("a.png", bytes));
            EXPECT_TRUE(kept.texture());
            host.asked = 0;
        }
    }
}

// Without a host nothing is read.
TEST(KeptTexture, NoHostGivesNone)
{
    fx::Host* previous = fx::host();
    fx::setHost(nullptr);
    imaging::KeptTexture kept("Product", "Textures");
    EXPECT_TRUE(kept.update("a.png", 1));
    EXPECT_FALSE(kept.texture());
    fx::setHost(previous);
}

} // namespace
