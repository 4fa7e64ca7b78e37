/*
 * Checks how a song's cover is found: the listing of a folder's pictures, the match by the song's
 * own name, the common cover, and find_cover, which runs through these and ends with the embedded
 * picture. The first three go by names alone, so their folders hold placeholder files; the full
 * chain needs a real sample MP3 whose tag can be read. For difficult names a slow, literal version
 * of the matching rule serves as a second opinion. The chain test moves the work area, which is
 * shared by the whole process, and puts it back after each case.
 */
#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/planning/cover_discovery.h"
#include "engine/profiles.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

// Readable failure output for paths.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace converter;
using testing_support::TempFolder;

namespace {

// Creates every name as an empty file (pictures are never opened while searching); a name
// ending in "/" becomes a folder.
void make_entries(const TempFolder& folder, const QStringList& names)
{
    for (const QString& name : names) {
        if (name.endsWith(QLatin1Char('/')))
            ASSERT_TRUE(QDir().mkpath(folder.file(name)));
        else
            ASSERT_TRUE(testing_support::write_bytes(folder.file(name), QByteArray("x")));
    }
}

// A search without a result becomes "(nothing)", so the tables can expect that case as a plain
// text.
QString name_of(const std::optional<QString>& path)
{
    return path ? QFileInfo(*path).fileName() : QStringLiteral("(nothing)");
}

QStringList names_of(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    return names;
}

// The matching rule written out literally: order the pictures by extension rank, then by
// folded name (stable), and take the first whose folded base name matches.
std::optional<QString> reference_matching_cover(const QString& mp3_file)
{
    // Only the song's path is used: its folder must exist, but the song itself needn't.
    QStringList pictures = list_image_files(QFileInfo(mp3_file).path());
    sort_by_folded_file_name(pictures);
    // The less important key is sorted first. A stable sort by extension then leaves pictures of
    // equal rank in their name order, and those with equal names in listing order.
    std::stable_sort(pictures.begin(), pictures.end(), [](const QString& a, const QString& b) {
        return image_extensions().indexOf(lower_extension(QFileInfo(a).fileName())) <
               image_extensions().indexOf(lower_extension(QFileInfo(b).fileName()));
    });
    // Both sides are folded rather than lowered, because folding also joins spellings such as "ß"
    // and "SS".
    const QString wanted = fold_case(split_file_name(QFileInfo(mp3_file).fileName()).base);
    for (const QString& picture : pictures) {
        if (fold_case(split_file_name(QFileInfo(picture).fileName()).base) == wanted)
            return picture;
    }
    return std::nullopt;
}

} // namespace

TEST(CoverDiscovery, ListsOnlyPictureFilesDirectlyInsideTheFolder)
{
    TempFolder folder;
    // Three entries are pictures. The rest lack a base name or an extension, have another
    // extension, are a folder despite the name, or lie in a subfolder.
    make_entries(folder, {QStringLiteral("a.jpg"), QStringLiteral("B.JPEG"), QStringLiteral("c.Png"),
                          QStringLiteral(".png"), QStringLiteral("cover"), QStringLiteral("cover."),
                          QStringLiteral("d.gif"), QStringLiteral("e.webp"), QStringLiteral("song.mp3"),
                          QStringLiteral("folder.jpg/"), QStringLiteral("sub/inner.jpg")});
    QStringList listed = list_image_files(folder.path());
    for (const QString& path : listed)
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath())
            << path.toStdString();
    QStringList names = names_of(listed);
    // The listing promises no order, so the test sorts it. This sort is case-sensitive, which puts
    // "B.JPEG" before "a.jpg".
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("B.JPEG"), QStringLiteral("a.jpg"), QStringLiteral("c.Png")}));
}

TEST(CoverDiscovery, IndividualCoverByFoldedBaseNameAndExtensionPriority)
{
    struct Case {
        const char* mp3;
        QStringList pictures;
        const char* expected;
    };
    // The extension ranks jpg, jpeg, png, and it outweighs a closer spelling: TRACK.jpeg beats
    // track.PNG for Track.mp3. The whole base name has to match, so "Track .jpg" with its blank
    // and "Track.mp3.jpg" don't count. Final and medial sigma fold to the same letter. A song
    // called just ".mp3" has that as its base name and so finds ".mp3.jpg".
    const Case cases[] = {
        {"Track.mp3", {QStringLiteral("track.PNG"), QStringLiteral("TRACK.jpeg")}, "TRACK.jpeg"},
        {"Track.mp3",
         {QStringLiteral("track.PNG"), QStringLiteral("TRACK.jpeg"), QStringLiteral("track.jpg")},
         "track.jpg"},
        {"Track.mp3", {QStringLiteral("Track.mp3.jpg"), QStringLiteral("Track .jpg")}, "(nothing)"},
        {"Straße.mp3", {QStringLiteral("STRASSE.png")}, "STRASSE.png"},
        {"ΣΑΣ.mp3", {QStringLiteral("σας.jpeg"), QStringLiteral("ΣΑΣ.png")}, "σας.jpeg"},
        {"Song.mp3",
         {QStringLiteral("Song.gif"), QStringLiteral("Song.webp"), QStringLiteral("sub/Song.jpg")},
         "(nothing)"},
        {".mp3", {QStringLiteral(".png"), QStringLiteral(".mp3.jpg")}, ".mp3.jpg"},
        {"曲 01.MP3", {QStringLiteral("曲 01.Jpg"), QStringLiteral("曲 01.png")}, "曲 01.Jpg"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const QString mp3 = folder.file(QString::fromUtf8(c.mp3));
        make_entries(folder, c.pictures);
        make_entries(folder, {QString::fromUtf8(c.mp3)});
        EXPECT_EQ(name_of(find_matching_cover(mp3)), QString::fromUtf8(c.expected)) << c.mp3;
    }
}

TEST(CoverDiscovery, EqualFoldedNamesFollowTheListingOrder)
{
    // Only a case-sensitive file system can hold both names.
    TempFolder folder;
    make_entries(folder, {QStringLiteral("song.jpg"), QStringLiteral("Song.jpg"), QStringLiteral("SONG.png"),
                          QStringLiteral("Song.mp3")});
    const QStringList listed = list_image_files(folder.path());
    ASSERT_EQ(listed.size(), 3);
    // The expected picture is read from the listing, since the order of the two jpg files depends
    // on the system. SONG.png folds to the same name but loses by its extension wherever it is
    // listed.
    QString first_jpg;
    for (const QString& path : listed) {
        if (path.endsWith(QLatin1String(".jpg"))) {
            first_jpg = path;
            break;
        }
    }
    EXPECT_EQ(find_matching_cover(folder.file(QStringLiteral("Song.mp3"))), first_jpg);
}

TEST(CoverDiscovery, MatchingAgreesWithTheLiteralRuleOnTrickyNames)
{
    TempFolder folder;
    // These names go beyond simple upper and lower case. The three forms of the letter dž fold
    // together, the ligature "ﬀ" folds to two letters and "İ" to an i with a combining dot. Names
    // with several dots check that only the last extension is cut off: "X.JPG.jpeg" belongs to the
    // song x.jpg.
    const QStringList pictures{
        QStringLiteral("a.png"),     QStringLiteral("A.jpeg"),     QStringLiteral("a.JPG"),
        QStringLiteral("ǅ.png"),     QStringLiteral("ǆ.jpeg"),     QStringLiteral("Ǆ.JPEG"),
        QStringLiteral("ﬀ.jpg"),     QStringLiteral("FF.png"),     QStringLiteral("İ.png"),
        QStringLiteral("i̇.jpeg"),    QStringLiteral("b.c.png"),    QStringLiteral("B.C.jpeg"),
        QStringLiteral("x.jpg.png"), QStringLiteral("X.JPG.jpeg"), QStringLiteral("mixed.jPeG"),
        QStringLiteral("MIXED.PnG"),
    };
    make_entries(folder, pictures);
    const QStringList songs{QStringLiteral("a"),     QStringLiteral("ǅ"),   QStringLiteral("ff"),
                            QStringLiteral("i̇"),     QStringLiteral("b.c"), QStringLiteral("x.jpg"),
                            QStringLiteral("Mixed"), QStringLiteral("none")};
    for (const QString& song : songs) {
        const QString mp3 = folder.file(song + QStringLiteral(".mp3"));
        // The songs are never created; the search needs only their paths. "none" has no picture,
        // so here both sides must agree on finding nothing.
        EXPECT_EQ(find_matching_cover(mp3), reference_matching_cover(mp3)) << song.toStdString();
    }
    // The reference uses the same folding and name-splitting helpers as the engine may, so two
    // answers are also written out by hand. Both show the extension deciding: a.JPG beats the
    // exact A.jpeg, and ﬀ.jpg beats the exact FF.png.
    EXPECT_EQ(name_of(find_matching_cover(folder.file(QStringLiteral("A.mp3")))), QStringLiteral("a.JPG"));
    EXPECT_EQ(name_of(find_matching_cover(folder.file(QStringLiteral("FF.mp3")))), QStringLiteral("ﬀ.jpg"));
}

TEST(CoverDiscovery, CommonCoverByStemFirstThenExtension)
{
    struct Case {
        QStringList pictures;
        const char* expected;
    };
    // The stem ranks cover, folder, album and is decided before the extension, so cover.png beats
    // folder.jpg. The extension only chooses between files of the same stem. The stem must be the
    // whole base name: "cover1" and "front cover" don't count.
    const Case cases[] = {
        {{QStringLiteral("album.jpg"), QStringLiteral("folder.png"), QStringLiteral("cover.jpeg")},
         "cover.jpeg"},
        {{QStringLiteral("Folder.JPG")}, "Folder.JPG"},
        {{QStringLiteral("folder.jpg"), QStringLiteral("cover.png")}, "cover.png"},
        {{QStringLiteral("cover.png"), QStringLiteral("Cover.JPEG")}, "Cover.JPEG"},
        {{QStringLiteral("album.png"), QStringLiteral("ALBUM.jpeg")}, "ALBUM.jpeg"},
        {{QStringLiteral("cover.gif"), QStringLiteral("cover.webp"), QStringLiteral("cover")}, "(nothing)"},
        {{QStringLiteral("cover1.jpg"), QStringLiteral("album art.jpg"), QStringLiteral("front cover.png"),
          QStringLiteral("sub/cover.jpg"), QStringLiteral("cover.jpg.bak")},
         "(nothing)"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        make_entries(folder, c.pictures);
        EXPECT_EQ(name_of(find_common_cover(folder.path())), QString::fromUtf8(c.expected))
            << c.pictures.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(CoverDiscovery, FolderThatCannotBeListedIsAFileSystemError)
{
    TempFolder folder;
    const QString missing = folder.file(QStringLiteral("missing"));
    // An exception, not an empty list, so a folder that can't be read isn't taken for one without
    // pictures.
    EXPECT_THROW(list_image_files(missing), FileSystemError);
    EXPECT_THROW(find_common_cover(missing), FileSystemError);
    // The same holds when the folder is reached only through a song's path.
    EXPECT_THROW(find_matching_cover(missing + QStringLiteral("/song.mp3")), FileSystemError);
}

// The one search chain that the window, the preview and kovalin-cli use: the individual cover,
// then the common cover, then the embedded picture.
TEST(CoverDiscovery, CoverSearchChainInItsFixedOrder)
{
    struct Case {
        const char* name;
        QStringList pictures;
        bool embedded;
        QString type; // empty: nothing found
        const char* found;
    };
    // Each case drops the source that won before it. The first has all three and takes the song's
    // own picture, although folder.jpg is also there. Other.jpg matches neither the song nor a
    // common stem, so it must be passed over.
    const Case cases[] = {
        {"IndividualFirst", {"folder.jpg", "Song.png"}, true, COVER_TYPE_INDIVIDUAL, "Song.png"},
        {"CommonNext", {"cover.png", "Other.jpg"}, true, COVER_TYPE_COMMON, "cover.png"},
        {"EmbeddedLast", {"Other.jpg"}, true, COVER_TYPE_EMBEDDED, nullptr},
        {"Nothing", {"Other.jpg"}, false, QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        make_entries(folder, c.pictures);
        // The work area is placed inside this case's folder, so an extracted picture can be
        // recognised by its path and disappears with the folder.
        set_temp_directory(folder.file(QStringLiteral("out")));
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        // The copy keeps the sample's tags; the "Nothing" case relies on their holding no picture.
        ASSERT_TRUE(testing_support::copy_sample_mp3(mp3));
        if (c.embedded) {
            ASSERT_TRUE(testing_support::embed_cover(mp3, testing_support::picture_bytes(20, 20, "JPEG"),
                                                     QStringLiteral("image/jpeg")));
        }
        const std::optional<FoundCover> found = find_cover(mp3);
        EXPECT_EQ(found ? found->type : QString(), c.type);
        // The embedded case gives no expected name; for an extracted file only its place is
        // checked, below.
        if (found && c.found) {
            EXPECT_EQ(QFileInfo(found->path).fileName(), QString::fromLatin1(c.found));
        }
        // find_cover returns a picture that has already been extracted, whereas a batch plan
        // leaves the path of an embedded cover empty until the song is converted.
        if (found && found->type == COVER_TYPE_EMBEDDED) {
            EXPECT_TRUE(found->path.startsWith(temp_dir()));
        }
        // Has to come before the folder is deleted at the end of the round; otherwise the work
        // area would still point into it.
        reset_temp_directory();
    }
}

TEST(CoverDiscovery, CoverSearchInAFolderThatCannotBeListed)
{
    TempFolder folder;
    const QString mp3 = folder.file(QStringLiteral("gone/Song.mp3"));
    // By default a folder that can't be listed ends the search with an exception.
    EXPECT_THROW(find_cover(mp3), FileSystemError);
    // With this option the same folder counts as holding no covers. The song doesn't exist either,
    // so there is no embedded picture and the result is empty instead of an exception.
    EXPECT_FALSE(find_cover(mp3, UnlistableFolder::HoldsNoCovers).has_value());
}
