// The results file's replacement: written under a temporary name beside its
// own, moved over the name only when complete, removed otherwise.
#include "platform/replacement.h"

#include "support/dialogue_harness.h"
#include "support/iconv_reference.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Kanji and kana in the name give it different bytes in UTF-8 and in code page 932, so a test can
// tell which encoding the stored name was made in.
const std::string name = "13日の金曜日検索結果.txt";
const std::string earlier = "an earlier run's file\r\n";

// Each test works in a fresh directory of its own, made current.
class Replacement : public testing::Test {
protected:
    // The tests pass bare file names, which resolve against the current directory, so the fresh
    // directory has to be current before the test body runs.
    void SetUp() override
    {
        before = fs::current_path();
        directory = makeTemporaryDirectory();
        fs::current_path(directory);
    }
    void TearDown() override
    {
        // The current directory belongs to the whole process: it is put back first, so that the
        // process does not stay in a directory that is about to be removed.
        fs::current_path(before);
        fs::remove_all(directory);
    }

    // File names mapped to contents; comparing the whole map also catches a temporary file left
    // behind under another name.
    std::map<std::string, std::string> listing() const { return directoryListing(directory); }

    fs::path before;
    fs::path directory;
};

// Gives 0 or the errno of the failed write: the cast turns a result of -1 into the largest size_t,
// which no text's size equals.
int writeText(int descriptor, const std::string& text)
{
    return static_cast<std::size_t>(write(descriptor, text.data(), text.size())) == text.size() ? 0 : errno;
}

TEST_F(Replacement, CompleteFileTakesTheNameInTheChosenEncoding)
{
    const struct {
        TextEncoding encoding;
        std::string storedName;
    } cases[] = {
        {TextEncoding::utf8, name},
        {TextEncoding::cp932, iconvCp932(name)},
    };
    for (const auto& c : cases) {
        Prepared prepared = prepareReplacement(name, c.encoding);
        int descriptor = prepared.descriptor;
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        ASSERT_EQ(writeText(descriptor, "a\nb"), 0);
        EXPECT_EQ(commitReplacement(descriptor).error, 0);
        EXPECT_EQ(listing(), (std::map<std::string, std::string>{{c.storedName, "a\nb"}}));
        // Removed under its stored bytes, so that the next case's listing again holds a single
        // entry.
        fs::remove(c.storedName);
    }
}

TEST_F(Replacement, EarlierFileStaysUntilTheCommitAndAfterADiscard)
{
    std::ofstream(name, std::ios::binary) << earlier;
    Prepared prepared = prepareReplacement(name, TextEncoding::utf8);
    int descriptor = prepared.descriptor;
    ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
    ASSERT_EQ(writeText(descriptor, "half a run"), 0);

    // Meanwhile the unfinished file is a hidden one beside it.
    std::map<std::string, std::string> during = listing();
    ASSERT_EQ(during.size(), 2u);
    EXPECT_EQ(during[name], earlier);
    // With the earlier file taken out of the copy, begin() is the unfinished file, whatever the
    // rest of its name.
    during.erase(name);
    // rfind from position 0 can match only at the start, so this checks the prefix: a dot, the
    // full name and another dot.
    EXPECT_EQ(during.begin()->first.rfind("." + name + ".", 0), 0u) << during.begin()->first;
    EXPECT_EQ(during.begin()->second, "half a run");

    discardReplacement(descriptor);
    EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, earlier}}));
}

TEST_F(Replacement, CommitReplacesWhateverStandsAtTheNameButNeverFollowsIt)
{
    fs::path target = directory / "target";
    // The link's target is there to show a write through the link: its content would no longer be
    // the earlier text. For the dangling link, an extra "nowhere" would show up in the listing.
    std::ofstream(target, std::ios::binary) << earlier;
    // A link, a dangling link and a FIFO, which a plain open would follow or wait on.
    const std::function<void()> standing[] = {
        [&] { fs::create_symlink(target, name); },
        [&] { fs::create_symlink(directory / "nowhere", name); },
        [&] { ASSERT_EQ(mkfifo(name.c_str(), 0644), 0); },
    };
    for (const auto& make : standing) {
        make();
        Prepared prepared = prepareReplacement(name, TextEncoding::utf8);
        int descriptor = prepared.descriptor;
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        ASSERT_EQ(writeText(descriptor, "whole"), 0);
        EXPECT_EQ(commitReplacement(descriptor).error, 0);
        EXPECT_EQ(listing(), (std::map<std::string, std::string>{{name, "whole"}, {"target", earlier}}));
        // The committed file must go before the next round, since neither a link nor a FIFO can be
        // made at a name that exists.
        fs::remove(name);
    }
}

TEST_F(Replacement, CreatedWithThePermissionsOfAPlainCreate)
{
    for (mode_t mask : {022, 027, 077}) {
        mode_t previous = umask(mask);
        Prepared prepared = prepareReplacement(name, TextEncoding::utf8);
        // The mask is put back before the commit and before any assertion can leave the test, so
        // the mode expected below comes from the mask in force during the preparation alone.
        umask(previous);
        int descriptor = prepared.descriptor;
        ASSERT_NE(descriptor, -1) << std::strerror(prepared.error);
        ASSERT_EQ(commitReplacement(descriptor).error, 0);
        struct stat status {};
        ASSERT_EQ(stat(name.c_str(), &status), 0);
        // Masking with 0777 drops the file type bits. A mask of 022 gives 0644, 027 gives 0640 and
        // 077 gives 0600.
        EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
        fs::remove(name);
    }
}

TEST_F(Replacement, ReportsWhyNoFileCanBeMadeAndLeavesNothing)
{
    // A directory at the name is refused already by the preparation, before there is any
    // descriptor to write to.
    fs::create_directory(name);
    Prepared prepared = prepareReplacement(name, TextEncoding::utf8);
    EXPECT_EQ(prepared.descriptor, -1);
    EXPECT_EQ(prepared.error, EISDIR);
    fs::remove(name);

    // The name itself has to be converted: this character has no place in code page 932, so the
    // error is the conversion's EILSEQ.
    prepared = prepareReplacement("\xF0\x9F\x98\x80.txt", TextEncoding::cp932);
    EXPECT_EQ(prepared.descriptor, -1);
    EXPECT_EQ(prepared.error, EILSEQ);

    // Root writes anywhere; everyone else is refused a directory without write permission.
    if (geteuid() != 0) {
        fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec);
        prepared = prepareReplacement(name, TextEncoding::utf8);
        EXPECT_EQ(prepared.descriptor, -1);
        EXPECT_EQ(prepared.error, EACCES);
        // Write permission comes back so that TearDown can remove whatever the directory may still
        // hold.
        fs::permissions(directory, fs::perms::owner_all);
    }
    // One check covers every refusal above, as the directory standing at the name was already
    // removed by the test itself.
    EXPECT_TRUE(listing().empty());
}

} // namespace
