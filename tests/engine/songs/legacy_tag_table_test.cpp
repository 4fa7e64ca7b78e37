// Songs from real collections in every encoding that older taggers and scripts wrote into
// Latin-1-marked tags, read through the real reader: each as ID3v2.3 frames marked Latin-1 and as
// an ID3v1 tag (30 bytes a field, cut wherever the bytes end). Prints the results per encoding.

#include "engine/songs/song_tags.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace converter;
using namespace testing_support;

namespace {

// One song as UTF-8 text. The code page bytes are made from it in the test, so each text must
// consist of characters that its table's code page has.
struct Song {
    const char* title;
    const char* artist;
    const char* album;
};

struct EncodingTable {
    // Used in the printed row and in failure messages, not for converting.
    const char* name;
    const char* code_page; // ICU's name for what the tagger wrote
    // Counts ID3v2.3 and ID3v1 files together, so misses of one kind use up the allowance of the
    // other. The share is rounded down, so 100 is met only when not one file is misread.
    int required_percent;  // of the files read right
    QList<Song> songs;
};

// EUC-KR, GBK and Big5 put their characters in overlapping two-byte ranges, so the bytes of a
// short title can be well-formed in more than one of them; these tables ask for 80 percent, while
// UTF-8, Shift_JIS, Windows-1252, Latin-1 and ASCII ask for 100. What may go wrong depends on the
// number of songs: GBK has 20, so 40 files, of which 8 may be misread; Windows-1250 has 29, so 58
// files, and 56 right give 96 percent while 55 give 94.
const EncodingTable TABLES[] = {
    {"UTF-8",
     "UTF-8",
     100,
     {{"テスト", "山田 花子", "夜明けの歌"},
      {"Ángel", "Ángel Parra", "Canciones de amor"},
      {"Для тебя", "Алла Пугачёва", "Пришла и говорю"},
      {"Žižkovská romance", "Jaromír Nohavica", "Babylon"},
      {"사랑했지만", "김광석", "김광석 다시부르기"},
      {"Déjà Vu", "Beyoncé", "B’Day"},
      {"月亮代表我的心", "鄧麗君", "島國之情歌第四集"},
      {"Ace of Spades", "Motörhead", "Ace of Spades"},
      {"Hoppípolla", "Sigur Rós", "Takk…"},
      {"Συννεφιασμένη Κυριακή", "Βασίλης Τσιτσάνης", "Τα ωραία του Τσιτσάνη"},
      {"Rosas", "La Oreja de Van Gogh", "Lo que te conté mientras te hacías la dormida"},
      {"Кино", "Звезда по имени Солнце", "Звезда"},
      {"夜空ノムコウ", "SMAP", "SMAP 012 VIVA AMIGOS!"},
      {"Ленинград", "WWW", "Пуля"},
      {"Straße", "Rammstein", "Mutter — Live"},
      {"Ça va", "Zaz", "Recto verso"},
      {"봄봄봄", "로이킴", "봄봄봄"},
      {"Łódź", "Kult", "Spokojnie"}}},
    {"Windows-1252",
     "windows-1252",
     100,
     {{"Don’t Stop Me Now", "Queen", "Jazz"},
      {"Mon Cœur Qui Bat", "Édith Piaf", "L’Hymne à l’amour"},
      {"Für Elise", "Ludwig van Beethoven", "„Die großen Erfolge“"},
      {"Part I—The Beginning", "The Orchestra", "Price 5€"},
      {"Rock ’n’ Roll Star", "Oasis", "Definitely Maybe"},
      {"Señorita", "Shawn Mendes & Camila Cabello", "Señorita – Single"},
      {"Hoppípolla", "Sigur Rós", "Takk…"},
      {"’Round Midnight", "Thelonious Monk", "Genius of Modern Music"},
      {"Mørketid", "Åge Aleksandersen", "Æ e trønder"},
      {"Ça plane pour moi", "Plastic Bertrand", "Ça plane pour moi™"},
      {"Crème brûlée", "Hélène Ségara", "Au nom d’une femme"},
      {"Più bella cosa", "Eros Ramazzotti", "Dove c’è musica"},
      {"Männer", "Herbert Grönemeyer", "4630 Bochum"},
      {"Dominique", "Sœur Sourire", "Les plus grands succès"},
      {"Žena", "Karel Gott", "Zlatá kolekce"},
      {"Les Champs-Élysées", "Joe Dassin", "Les Champs-Élysées"},
      {"Über den Wolken", "Reinhard Mey", "Wie vor Jahr und Tag"},
      {"Bésame mucho", "Consuelo Velázquez", "Grandes éxitos"},
      {"Garota de Ipanema", "João Gilberto", "Getz/Gilberto"},
      {"Sång till friheten", "Hasse Andersson", "Guld & gröna skogar"},
      {"L’Été indien", "Joe Dassin", "L’Album de son vivant"},
      {"Volare (Nel blu dipinto di blu)", "Domenico Modugno", "Le più belle canzoni"},
      {"Déjà vu – Live", "Hélène Fischer", "Farbenspiel"},
      {"O Holy Night", "Céline Dion", "These Are Special Times"},
      {"Ævintýri", "Björk", "Gling-Gló"},
      {"Où est passée la tendresse", "Françoise Hardy", "Message personnel"},
      {"Smörgåsbord", "Björn Skifs", "Schlager – Hits"},
      {"São Paulo", "Adoniran Barbosa", "Demônios da Garoa"},
      {"Bodø", "Åge Aleksandersen", "Ærlig"},
      {"Fiesta", "Raffaella Carrà", "Raffaella Carrà ’77"}}},
    {"Latin-1",
     "ISO-8859-1",
     100,
     {{"Pokémon", "Motörhead", "Les Misérables"},
      {"Ne me quitte pas", "Jacques Brel", "La Valse à Mille Temps"},
      {"Tränen lügen nicht", "Michael Holm", "Die großen Erfolge"},
      {"Jóga", "Björk", "Homogenic"},
      {"Águas de Março", "Elis Regina", "Elis & Tom"},
      {"Déjà vu", "Crosby, Stills, Nash & Young", "Déjà Vu"},
      {"Für Elise", "Ludwig van Beethoven", "Klaviermusik"},
      {"La bohème", "Charles Aznavour", "La Bohème"},
      {"Niña", "Zoë", "¿Qué?"},
      {"Eu sei que vou te amar", "Tom Jobim", "Canção do amor demais"},
      {"Aquarela do Brasil", "Ary Barroso", "Músicas"},
      {"Él", "Rocío Dúrcal", "Canta a Juan Gabriel"},
      {"Hvítur", "Sigur Rós", "Ágætis byrjun"},
      {"Canción de cuna", "Mercedes Sosa", "Mujeres argentinas"}}},
    {"ASCII",
     "US-ASCII",
     100,
     {{"Yesterday", "The Beatles", "Help!"},
      {"B'z", "B'z", "Pleasure"},
      {"Mr.Children", "Mr.Children", "Atomic Heart"},
      {"back\\slash ~tilde~", "Band", "Album"},
      {"Smells Like Teen Spirit", "Nirvana", "Nevermind"},
      {"Hotel California", "Eagles", "Hotel California"},
      {"Take On Me", "a-ha", "Hunting High and Low"},
      {"Gangnam Style", "PSY", "PSY 6 (Six Rules), Part 1"},
      {"Let It Be", "The Beatles", "Let It Be"}}},
    {"Windows-1250",
     "windows-1250",
     95,
     {{"Když mě brali za vojáka", "Jaromír Nohavica", "Darmoděj"},
      {"Žižkovská noc", "Vlasta Třešňák", "Žižkov"},
      {"Lady Carneval", "Karel Gott", "Zlatý slavík"},
      {"Przeżyj to sam", "Lombard", "Śmierć dyskotece"},
      {"Jolka, Jolka pamiętasz", "Budka Suflera", "Za ostatni grosz"},
      {"Małgośka", "Maryla Rodowicz", "Wyznanie"},
      {"Add már, uram, az esőt", "Kovács Kati", "Közös út"},
      {"Đurđevdan", "Bijelo Dugme", "Ćiribu ćiriba"},
      {"Računajte na nas", "Đorđe Balašević", "Marim ja"},
      {"Kaskadér", "Elán", "Hodina slovenčiny"},
      {"Noapte bună", "Ştefan Bănică", "Dor de ţară"},
      {"Šešelj", "Žižek", "Žižkov"},
      {"Holubí dům", "Jiří Schelinger", "Jiří Schelinger"},
      {"Dziwny jest ten świat", "Czesław Niemen", "Dziwny jest ten świat"},
      {"Lijepa naša", "Đani Maršan", "Čuvaj se"},
      {"Škoda lásky", "Jaromír Vejvoda", "Česká dechovka"},
      {"Mám jizvu na rtu", "Jaromír Nohavica", "Divné století"},
      {"Wehikuł czasu", "Dżem", "Detox"},
      {"Sen o Warszawie", "Czesław Niemen", "Sen o Warszawie"},
      {"Ne daj se, Ines", "Đorđe Balašević", "Bezdan"},
      {"Szerelem, szerelem", "Sebestyén Márta", "Dúdoltam én"},
      {"Tűzvonalban", "Hobo Blues Band", "Oly sokáig voltunk lenn"},
      {"Rýchlik", "Richard Müller", "Neboj sa"},
      {"Žuta ruža", "Zdravko Čolić", "Ti si mi u krvi"},
      {"Víš, lásko", "Karel Kryl", "Bratříčku, zavírej vrátka"},
      {"Nie płacz Ewka", "Perfect", "Perfect"},
      {"Ó, mennyi szép", "Koncz Zsuzsa", "Jelbeszéd"},
      {"Moja štikla", "Severina", "Moja štikla"},
      {"Balada o pilotovi", "Ivan Mládek", "Banjo Band"}}},
    {"Windows-1251",
     "windows-1251",
     95,
     {{"Группа крови", "Кино", "Группа крови"},
      {"Миллион алых роз", "Алла Пугачёва", "Как тревожен этот путь"},
      {"Владимирский централ", "Михаил Круг", "Мадам"},
      {"Червона рута", "Софія Ротару", "Червона рута"},
      {"Вахтерам", "Бумбокс", "Family бізнес"},
      {"Моя страна, моя България", "Емил Димитров", "Златни хитове"},
      {"Ђурђевдан", "Бијело Дугме", "Ћирибу ћириба"},
      {"Кукушка", "Виктор Цой", "Чёрный альбом"},
      {"Купалінка", "Песняры", "Беларускія песні"},
      {"Что такое осень", "ДДТ", "Актриса Весна"},
      {"Конь", "Любэ", "Песни о людях"},
      {"Утренняя гимнастика", "Владимир Высоцкий", "Песни"},
      {"Звезда по имени Солнце", "Кино", "Звезда по имени Солнце"},
      {"Ой, у лузі червона калина", "Андрій Хливнюк", "Бумбокс"},
      {"Батарейка", "Жуки", "Батарейка"},
      {"Малинки", "Сергей Жуков", "Руки Вверх!"},
      {"Я свободен", "Кипелов", "Реки времён"},
      {"Белые розы", "Ласковый май", "Белые розы"},
      {"Ты не один", "Гражданская оборона", "Всё идёт по плану"},
      {"Вона", "Океан Ельзи", "Модель"},
      {"Ёжик", "Чиж & Co", "Перекрёсток"}}},
    {"Shift_JIS",
     "ibm-943_P15A-2003",
     100,
     {{"夜に駆ける", "YOASOBI", "THE BOOK"},
      {"ﾀｯﾁ", "岩崎良美", "ﾍﾞｽﾄ ｺﾚｸｼｮﾝ"},
      {"ＬＯＶＥマシーン", "モーニング娘。", "３rd －LOVE paradise－"},
      {"残酷な天使のテーゼ", "高橋洋子", "新世紀エヴァンゲリオン"},
      {"川の流れのように", "美空ひばり", "川の流れのように"},
      {"チェリー", "スピッツ", "インディゴ地平線"},
      {"Ｆｉｒｓｔ Ｌｏｖｅ", "宇多田ヒカル", "First Love"},
      {"粉雪", "レミオロメン", "HORIZON"},
      {"ﾙｰｼﾞｭの伝言", "荒井由実", "YUMING BRAND"},
      {"涙そうそう", "夏川りみ", "てぃだ～太陽・風ぬ想い～"},
      {"ﾂﾅﾐ", "ｻｻﾞﾝｵｰﾙｽﾀｰｽﾞ", "ﾊﾞﾗｯﾄﾞ3"},
      {"世界に一つだけの花", "SMAP", "SMAP 015/Drink! Smap!"},
      {"さくらんぼ", "大塚愛", "LOVE PUNCH"},
      {"Ｔｓｕｎａｍｉ", "サザンオールスターズ", "バラッド３"},
      {"ﾊﾟﾌﾟﾘｶ", "Foorin", "ﾊﾟﾌﾟﾘｶ"},
      {"少年時代", "井上陽水", "ハンサムボーイ"},
      {"恋", "星野源", "恋"},
      {"Lemon", "米津玄師", "STRAY SHEEP"},
      {"ｶﾞﾝﾀﾞﾑ", "森口博子", "ｱﾆﾒ"},
      {"なごり雪", "イルカ", "植物誌"},
      {"Ｗａ ｏ", "ＡＩ", "ＡＩ"}}},
    {"EUC-KR",
     "windows-949",
     80,
     {{"사랑했지만", "김광석", "김광석 다시부르기"},
      {"강남스타일", "싸이", "싸이6甲 Part.1"},
      {"아리랑", "조용필", "조용필 베스트"},
      {"벚꽃 엔딩", "버스커 버스커", "버스커 버스커 1집"},
      {"좋은 날", "아이유", "Real"},
      {"소주 한 잔", "임창정", "Bye"},
      {"봄날", "방탄소년단", "YOU NEVER WALK ALONE"},
      {"너의 의미", "산울림", "산울림 10집"},
      {"칵테일 사랑", "마로니에", "칵테일 사랑"},
      {"Gee", "소녀시대", "Gee"},
      {"밤양갱", "비비", "밤양갱"},
      {"Dynamite", "방탄소년단", "BE"},
      {"보고싶다", "김범수", "Behind The Memory"},
      {"거위의 꿈", "인순이", "Lucky"},
      {"붉은 노을", "이문세", "이문세 4집"},
      {"여수 밤바다", "버스커 버스커", "버스커 버스커 2집"},
      {"첫눈처럼 너에게 가겠다", "에일리", "도깨비 OST"},
      {"똠방각하", "산울림", "산울림 베스트"},
      {"얼음꽃", "김연아", "OST"},
      {"흔들리는 꽃들 속에서 네 샴푸향이 느껴진거야", "장범준", "멜로가 체질 OST"},
      {"바람의 노래", "조용필", "조용필 14집"}}},
    {"GBK",
     "GBK",
     80,
     {{"月亮代表我的心", "邓丽君", "邓丽君精选"},
      {"童话", "光良", "童话"},
      {"后来", "刘若英", "我等你"},
      {"吻别", "张学友", "吻别"},
      {"青花瓷", "周杰伦", "我很忙"},
      {"小苹果", "筷子兄弟", "老男孩之猛龙过江"},
      {"红豆", "王菲", "唱游"},
      {"演员", "薛之谦", "绅士"},
      {"平凡之路", "朴树", "猎户星座"},
      {"浮夸", "陈奕迅", "U87"},
      {"稻香", "周杰伦", "魔杰座"},
      {"听海", "张惠妹", "Bad Boy"},
      {"甜蜜蜜", "邓丽君", "甜蜜蜜"},
      {"成都", "赵雷", "无法长大"},
      {"十年", "陈奕迅", "黑白灰"},
      {"老鼠爱大米", "杨臣刚", "老鼠爱大米"},
      {"传奇", "王菲", "传奇"},
      {"突然好想你", "五月天", "后青春期的诗"},
      {"爱你一万年", "刘德华", "爱你一万年"},
      {"东风破", "周杰伦", "叶惠美"}}},
    {"Big5",
     "windows-950",
     80,
     {{"月亮代表我的心", "鄧麗君", "鄧麗君精選"},
      {"小幸運", "田馥甄", "我的少女時代 電影原聲帶"},
      {"童話", "光良", "童話"},
      {"愛你", "王心凌", "Cyndi Loves You"},
      {"告白氣球", "周杰倫", "周杰倫的床邊故事"},
      {"海闊天空", "Beyond", "樂與怒"},
      {"後來", "劉若英", "我等你"},
      {"紅豆", "王菲", "唱遊"},
      {"倔強", "五月天", "神的孩子都在跳舞"},
      {"至少還有你", "林憶蓮", "為你我受冷風吹"},
      {"稻香", "周杰倫", "魔杰座"},
      {"聽海", "張惠妹", "Bad Boy"},
      {"甜蜜蜜", "鄧麗君", "甜蜜蜜"},
      {"十年", "陳奕迅", "黑白灰"},
      {"小情歌", "蘇打綠", "小宇宙"},
      {"情非得已", "庾澄慶", "情非得已"},
      {"傳奇", "王菲", "傳奇"},
      {"突然好想你", "五月天", "後青春期的詩"},
      {"愛你一萬年", "劉德華", "愛你一萬年"},
      {"東風破", "周杰倫", "葉惠美"}}},
};

// Cuts the bytes that go into the tag and bounds the expected text as well, so both sides of the
// comparison change together.
constexpr qsizetype ID3V1_FIELD_BYTES = 30;

// What an ID3v1 field keeps of the text: the characters whose bytes fit whole.
QString id3v1_part(const QString& text, const char* code_page)
{
    // With UTF-8, "Συννεφιασμένη Κυριακή" has 13 two-byte letters and a space before its second
    // word, 27 bytes; Κ brings it to 29 and υ would need 31. The result is "Συννεφιασμένη Κ",
    // while the raw field also holds the first byte of υ, which the reader has to drop.
    QString kept;
    // Prefixes are converted from the shortest up, without stopping at the first that is too long,
    // so the last one that fits wins. An empty text skips the loop and gives an empty result.
    for (qsizetype length = 1; length <= text.size(); ++length) {
        if (legacy_bytes(text.left(length), code_page).size() <= ID3V1_FIELD_BYTES)
            kept = text.left(length);
    }
    // A cut can fall just behind a blank, and get_tags gives texts without blanks at their ends.
    return kept.trimmed();
}

class LegacyTagTableTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the folder and the songs in it
    // belong to one test.
    TempFolder root;
};

// Builds two files per song, one for each kind of tag, and compares what get_tags returns with the
// source texts. Wrong texts are collected and counted instead of failing at once, so that the rate
// of a table can be judged as a whole; only a song that could not be set up ends the test early.
TEST_F(LegacyTagTableTest, EveryEncodingReadsAtItsRate)
{
    // The widths match the rows printed below: %4d/%-4d fills 9 characters like %9s, %5d%% fills 6
    // and %8d%% fills 9.
    std::printf("%-13s %9s %9s %6s %9s\n", "encoding", "ID3v2.3", "ID3v1", "right", "required");
    // Runs on across the tables, so that no two songs share a folder.
    int file = 0;
    for (const EncodingTable& table : TABLES) {
        int right_v2 = 0;
        int right_v1 = 0;
        // Holds the misread texts of both kinds of tag, and is shown only if the table falls below
        // its rate.
        QStringList misses;
        for (const Song& song : table.songs) {
            // Title, artist, album: the order here is the one by which bytes[0] to bytes[2] and
            // texts[0] to texts[2] are used below.
            const QStringList texts{QString::fromUtf8(song.title), QString::fromUtf8(song.artist),
                                    QString::fromUtf8(song.album)};
            QList<QByteArray> bytes;
            for (const QString& text : texts) {
                bytes.append(legacy_bytes(text, table.code_page));
                // None of the texts is empty, so empty bytes mean that the conversion failed.
                // ASSERT stops here, before such a song could be counted as a miss of the reader.
                ASSERT_FALSE(bytes.back().isEmpty()) << table.name << ": " << text.toStdString();
            }

            // The increment happens here, and the ID3v1 file below reuses the number, so both
            // files of a song lie in the same folder.
            const QString v2 = root.file(QStringLiteral("%1/v2.mp3").arg(++file));
            ASSERT_TRUE(copy_sample_mp3(v2));
            Id3Tag tag;
            tag.version = 3;
            // The frames carry the bytes as they are under a Latin-1 mark, so the reader gets no
            // hint of the real code page.
            tag.raw_latin1_frames = {{"TIT2", bytes[0]}, {"TPE1", bytes[1]}, {"TALB", bytes[2]}};
            ASSERT_TRUE(write_id3v2_tag(v2, tag));
            const SongTags read_v2 = get_tags(v2);
            // A file counts as right only if all three texts match. Where the reader falls back to
            // its defaults the title becomes "v2", from the file name, which equals no title in
            // the tables, so a default cannot pass as a hit.
            if (read_v2 == SongTags{texts[0], texts[1], texts[2]})
                ++right_v2;
            else
                misses.append(
                    QStringLiteral("ID3v2.3 %1 / %2 / %3").arg(read_v2.title, read_v2.artist, read_v2.album));

            const QString v1 = root.file(QStringLiteral("%1/v1.mp3").arg(file));
            ASSERT_TRUE(copy_sample_mp3(v1));
            // Cuts by bytes, not characters, so a two-byte or three-byte character may lose its
            // tail; texts up to 30 bytes go in unchanged.
            ASSERT_TRUE(write_raw_id3v1_tag(v1, bytes[0].left(ID3V1_FIELD_BYTES),
                                            bytes[1].left(ID3V1_FIELD_BYTES),
                                            bytes[2].left(ID3V1_FIELD_BYTES)));
            const SongTags read_v1 = get_tags(v1);
            // The expected texts come from whole characters, so a reader that shows half a
            // character at the cut counts as wrong.
            const SongTags expected_v1{id3v1_part(texts[0], table.code_page),
                                       id3v1_part(texts[1], table.code_page),
                                       id3v1_part(texts[2], table.code_page)};
            if (read_v1 == expected_v1)
                ++right_v1;
            else
                misses.append(
                    QStringLiteral("ID3v1 %1 / %2 / %3").arg(read_v1.title, read_v1.artist, read_v1.album));
        }
        const int files = static_cast<int>(table.songs.size());
        // Multiplying before dividing keeps the integer division from giving 0: 33 right of 40
        // files is 3300 / 40 = 82. A table without songs would divide by zero.
        const int percent = 100 * (right_v2 + right_v1) / (2 * files);
        // Printed before the check and for every table, so the rates can be read from a passing
        // run too.
        std::printf("%-13s %4d/%-4d %4d/%-4d %5d%% %8d%%\n", table.name, right_v2, files, right_v1, files,
                    percent, table.required_percent);
        // EXPECT lets the loop go on, so one run reports each table that falls short.
        EXPECT_GE(percent, table.required_percent) << table.name << " read wrongly:\n"
                                                   << misses.join(u'\n').toStdString();
    }
}

} // namespace
