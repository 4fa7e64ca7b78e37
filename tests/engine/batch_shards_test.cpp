/*
 * Checks how a batch is split into shards: a "K/N" text is parsed, a song's name gives its shard
 * number, and a plan built for one shard holds just the songs of that number. The parsing and
 * numbering tests work on strings alone. The plan tests build real plans from sample MP3s in
 * temporary folders and measure them with shard_of_song, so they lean on the values pinned for
 * that function.
 */
#include "engine/batch_planning.h"
#include "engine/batch_shards.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace converter;
using testing_support::TempFolder;

namespace {

class BatchShards : public ::testing::Test {
protected:
    // GoogleTest calls this even after a failed ASSERT has ended the test body, so an aborted test
    // still cleans up.
    void TearDown() override { cleanup_temp_files(); }
};

// Plans carry full paths, while shard_of_song wants the path relative to the input folder. The
// songs here lie directly in that folder, so the file name is that relative path.
QString name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TEST(BatchShardParsing, AcceptsKOfNOnly)
{
    struct Case {
        const char* text;
        std::optional<BatchShard> expected;
    };
    // K runs from 1 to N, so both 0/3 and 4/3 are refused. Leading zeros are harmless: 02/10 gives
    // shard 2 of 10. Signs, spaces and a second slash are not.
    const Case cases[] = {
        {"1/1", BatchShard{1, 1}},    {"3/8", BatchShard{3, 8}},      {"8/8", BatchShard{8, 8}},
        {"02/10", BatchShard{2, 10}}, {"0/3", std::nullopt},          {"4/3", std::nullopt},
        {"1/0", std::nullopt},        {"-1/3", std::nullopt},         {"+1/3", std::nullopt},
        {" 1/3", std::nullopt},       {"1/3/5", std::nullopt},        {"3", std::nullopt},
        {"a/b", std::nullopt},        {"１/３", std::nullopt},        // full-width digits
        {"", std::nullopt},           {"1/9999999999", std::nullopt}, // beyond an int
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_batch_shard(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(BatchShardOfSong, DependsOnTheNameAloneAndSpreadsEvenly)
{
    // Pinned values: every machine, platform and version must put a song into the same shard.
    struct Case {
        const char* relative_path;
        int count;
        int shard;
    };
    const Case cases[] = {
        {"song.mp3", 8, 8},    {"01 Morning.mp3", 3, 3}, {"夜明けの歌.mp3", 5, 2},
        {"Beyoncé.mp3", 7, 5}, {"a.mp3", 2, 1},          {"song.mp3", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shard_of_song(QString::fromUtf8(c.relative_path), c.count), c.shard) << c.relative_path;

    // A name handed out decomposed (as macOS does) is the same song.
    const QString composed = QStringLiteral("Beyonc\u00e9.mp3");
    const QString decomposed = QStringLiteral("Beyonce\u0301.mp3");
    // QString compares code units, so the two spellings differ here. If they were equal, the next
    // check would prove nothing.
    ASSERT_NE(composed, decomposed);
    EXPECT_EQ(shard_of_song(decomposed, 7), shard_of_song(composed, 7));

    // 4000 names over 4 shards should give about 1000 each, and 880 to 1120 is accepted. An even
    // random spread has a standard deviation of about 27, and the names are fixed, so the outcome
    // does not vary between runs.
    std::map<int, int> sizes;
    for (int i = 0; i < 4000; ++i)
        ++sizes[shard_of_song(QStringLiteral("Track %1.mp3").arg(i), 4)];
    ASSERT_EQ(sizes.size(), 4u);
    for (const auto& [shard, size] : sizes) {
        EXPECT_GE(shard, 1);
        EXPECT_LE(shard, 4);
        EXPECT_NEAR(size, 1000, 120) << shard;
    }
}

TEST_F(BatchShards, ShardsOfAPlanAreDisjointAndMakeUpTheWholePlan)
{
    TempFolder input;
    TempFolder output;
    for (int i = 1; i <= 9; ++i) {
        const QString name = QStringLiteral("song %1.mp3").arg(i);
        ASSERT_TRUE(testing_support::copy_sample_mp3(input.file(name)));
        ASSERT_TRUE(testing_support::strip_tags(input.file(name)));
        // Songs 1 to 6 have a cover of their own, the rest none.
        if (i <= 6) {
            ASSERT_TRUE(
                testing_support::write_picture(input.file(QStringLiteral("song %1.png").arg(i)), 8, 8));
        }
    }
    // Planned without a shard, this is the reference that the parts must add up to.
    const BatchPlan whole = build_batch_items(input.path(), output.path(), QStringLiteral("SD"));

    // With 12 shards for nine songs, at least three shards get no song, so an empty shard must
    // give an empty plan and not an error.
    for (const int count : {2, 3, 12}) {
        SCOPED_TRACE(count);
        std::vector<BatchItem> items;
        QStringList missing;
        for (int index = 1; index <= count; ++index) {
            const BatchPlan part = build_batch_items(input.path(), output.path(), QStringLiteral("SD"), false,
                                                     nullptr, BatchShard{index, count});
            for (const BatchItem& item : part.items) {
                EXPECT_EQ(shard_of_song(name_of(item.mp3_file), count), index);
                items.push_back(item);
            }
            for (const QString& mp3 : part.missing) {
                EXPECT_EQ(shard_of_song(name_of(mp3), count), index);
                missing.append(mp3);
            }
        }
        // Every item once (the order aside), and every song without a picture once.
        ASSERT_EQ(items.size(), whole.items.size());
        // The sizes are already equal, so one match for each item leaves no room for a repeated or
        // foreign one.
        for (const BatchItem& item : whole.items)
            EXPECT_EQ(std::count(items.begin(), items.end(), item), 1) << item.mp3_file.toStdString();
        EXPECT_EQ(QSet<QString>(missing.begin(), missing.end()),
                  QSet<QString>(whole.missing.begin(), whole.missing.end()));
        // The sets above hide repeats; comparing the sizes catches a song reported missing by two
        // shards.
        EXPECT_EQ(missing.size(), whole.missing.size());
    }
}

TEST_F(BatchShards, AShardDrawsOnlyItsOwnStandardCoversAndMayBeEmpty)
{
    TempFolder input;
    TempFolder output;
    for (const char* name : {"a.mp3", "b.mp3"}) {
        ASSERT_TRUE(testing_support::copy_sample_mp3(input.file(QLatin1String(name))));
        ASSERT_TRUE(testing_support::strip_tags(input.file(QLatin1String(name))));
    }
    // Both names fall into shard 1 of 2, so shard 2 has no song at all.
    ASSERT_EQ(shard_of_song(QStringLiteral("a.mp3"), 2), 1);
    ASSERT_EQ(shard_of_song(QStringLiteral("b.mp3"), 2), 1);

    // Shard 2 is planned before shard 1 because planning shard 1 may draw the cover of a.mp3,
    // whose absence is checked below.
    const BatchPlan empty =
        build_batch_items(input.path(), output.path(), QStringLiteral("SD"), true, nullptr, BatchShard{2, 2});
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.missing.isEmpty());
    EXPECT_FALSE(
        QFileInfo::exists(standard_cover_path(QStringLiteral("SD"), input.file(QStringLiteral("a.mp3")))));

    const BatchPlan full =
        build_batch_items(input.path(), output.path(), QStringLiteral("SD"), true, nullptr, BatchShard{1, 2});
    // Neither song has a picture, yet both become items: the true passed above lets standard
    // covers stand in.
    EXPECT_EQ(full.items.size(), 2u);

    // A folder without MP3s fails for every shard, not only for the whole batch.
    TempFolder no_songs;
    // Unlike the empty shard above, which is a valid result, here the input folder itself holds no
    // song.
    EXPECT_THROW(build_batch_items(no_songs.path(), output.path(), QStringLiteral("SD"), false, nullptr,
                                   BatchShard{2, 2}),
                 ConversionError);
}
