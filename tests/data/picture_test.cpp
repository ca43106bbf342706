#include "picture.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

QString dataFile(const char* name)
{
    return QString::fromUtf8(DATA_FOLDER) + QString::fromUtf8(name);
}

QString resource(const char* name)
{
    return QString::fromUtf8(RESOURCES_FOLDER) + QString::fromUtf8(name);
}

// The data pictures and the boxes they are shown in.
struct ShownPicture {
    const char* name;
    int width;
    int height;
};

void PrintTo(const ShownPicture& row, std::ostream* out)
{
    *out << row.name;
}

// clang-format off
constexpr auto DataPictures = std::to_array<ShownPicture>({
    {"intro.bmp",     336, 357},
    {"lare.bmp",      336, 357},
    {"laresol.bmp",   336, 357},
    {"laresolmi.bmp", 336, 357},
    {"v.bmp",          50,  50},
    {"r.bmp",          50,  50},
    {"ac.jpg",        300, 120},
    {"dc.jpg",        300, 120},
    {"gc.jpg",        300, 120},
    {"ec.jpg",        300, 120},
    {"a.jpg",         100,  80},
    {"d.jpg",         100,  80},
    {"g.jpg",         100,  80},
    {"e.jpg",         100,  80},
});
// clang-format on

class DataPicture : public ::testing::TestWithParam<ShownPicture> {};

TEST_P(DataPicture, LoadsAtTheSizeOfItsBox)
{
    const QImage image = loadPicture(dataFile(GetParam().name));
    EXPECT_EQ(image.width(), GetParam().width);
    EXPECT_EQ(image.height(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P(DataFolder, DataPicture, ::testing::ValuesIn(DataPictures), [](const auto& info) {
    std::string name = info.param.name;
    name[name.find('.')] = '_';
    return name;
});

TEST(DataPictures, BitmapsAreUncompressedTwentyFourBitWindowsBitmaps)
{
    for (const char* name : {"intro.bmp", "lare.bmp", "laresol.bmp", "laresolmi.bmp", "v.bmp", "r.bmp"}) {
        SCOPED_TRACE(name);
        QFile file(dataFile(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(54);
        ASSERT_EQ(header.size(), 54);
        EXPECT_TRUE(header.startsWith("BM"));
        EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 14), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(qFromLittleEndian<quint16>(header.constData() + 28), 24);   // bits per pixel
        EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 30), 0u);   // BI_RGB
    }
}

// Bitmaps have no transparency: pictures shown on the exercise screen are
// drawn on its silver so that their corners melt into it.
TEST(DataPictures, PicturesOnTheExerciseScreenHaveItsSilverInTheirCorners)
{
    for (const char* name : {"intro.bmp", "lare.bmp", "laresol.bmp", "laresolmi.bmp", "v.bmp", "r.bmp", "ac.jpg",
                             "dc.jpg", "gc.jpg", "ec.jpg"}) {
        SCOPED_TRACE(name);
        const QImage image = loadPicture(dataFile(name));
        for (const QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                                    QPoint(image.width() - 1, image.height() - 1)}) {
            const QColor colour = image.pixelColor(corner);
            EXPECT_NEAR(colour.red(), 192, 3);
            EXPECT_NEAR(colour.green(), 192, 3);
            EXPECT_NEAR(colour.blue(), 192, 3);
        }
    }
}

// A colour picture is its string's colour, with the four strings Sol, Ré,
// La and Mi from left to right and only the note's own string in colour:
// it tells the string, and no letter or name is drawn on it.
TEST(DataPictures, ColourPicturesLightTheirOwnStringInItsColour)
{
    struct String {
        const char* picture;
        int red, green, blue;  // the string's colour
    };
    constexpr auto strings = std::to_array<String>({
        {"gc.jpg", 0x2e, 0x9e, 0x44},
        {"dc.jpg", 0x2f, 0x6f, 0xd6},
        {"ac.jpg", 0xd6, 0x3a, 0x3a},
        {"ec.jpg", 0xe0, 0x8a, 0x1e},
    });
    constexpr std::array stringColumns{119, 140, 160, 181};  // at mid-height, row 60
    const auto nearColour = [](QColor colour, const String& string) {
        return std::abs(colour.red() - string.red) < 40 && std::abs(colour.green() - string.green) < 40
            && std::abs(colour.blue() - string.blue) < 40;
    };
    for (std::size_t lit = 0; lit < strings.size(); ++lit) {
        SCOPED_TRACE(strings[lit].picture);
        const QImage image = loadPicture(dataFile(strings[lit].picture));
        EXPECT_TRUE(nearColour(image.pixelColor(40, 60), strings[lit])) << "the panel";
        EXPECT_TRUE(nearColour(image.pixelColor(260, 60), strings[lit])) << "the panel";
        for (std::size_t string = 0; string < stringColumns.size(); ++string) {
            const QColor colour = image.pixelColor(stringColumns[string], 60);
            const int saturation = std::max({colour.red(), colour.green(), colour.blue()})
                                 - std::min({colour.red(), colour.green(), colour.blue()});
            if (string == lit)
                EXPECT_TRUE(nearColour(colour, strings[lit])) << "its string, column " << stringColumns[string];
            else
                EXPECT_LT(saturation, 40) << "another string, column " << stringColumns[string];
        }
    }
}

// At 100 x 80 the five staff lines are single dark pixel rows on white, to
// the right of the clef and the note, and nothing else is drawn there below
// the caption ("corde à vide") that the rows above the staff hold.
TEST(DataPictures, StaffLinesFallOnSinglePixelRows)
{
    constexpr std::array lineRows{19, 27, 35, 43, 51};
    constexpr int captionRows = 14;
    for (const char* name : {"a.jpg", "d.jpg", "g.jpg", "e.jpg"}) {
        SCOPED_TRACE(name);
        const QImage image = loadPicture(dataFile(name));
        ASSERT_EQ(image.height(), 80);
        for (int row = captionRows; row < image.height(); ++row) {
            const int grey = qGray(image.pixel(92, row));
            if (std::ranges::find(lineRows, row) != lineRows.end())
                EXPECT_LT(grey, 64) << "row " << row;
            else
                EXPECT_GT(grey, 224) << "row " << row;
        }
        int darkCaptionPixels = 0;
        for (int row = 0; row < captionRows; ++row) {
            for (int column = 40; column < image.width(); ++column)
                darkCaptionPixels += qGray(image.pixel(column, row)) < 128 ? 1 : 0;
        }
        EXPECT_GT(darkCaptionPixels, 40) << "the caption over the staff";
    }
}

TEST(WindowPictures, HaveTheSizesOfTheirPlacesInTheWindows)
{
    struct Expected {
        const char* name;
        QSize size;
    };
    for (const auto& [name, size] :
         {Expected{"title.jpg", {337, 450}}, Expected{"logo.jpg", {138, 29}}, Expected{"fin.png", {24, 24}},
          Expected{"menu.png", {24, 24}}, Expected{"ecoutel-16.png", {16, 16}}, Expected{"ecoutel-32.png", {32, 32}},
          Expected{"ecoutel-48.png", {48, 48}}, Expected{"ecoutel-64.png", {64, 64}},
          Expected{"ecoutel-128.png", {128, 128}}, Expected{"ecoutel-256.png", {256, 256}}}) {
        SCOPED_TRACE(name);
        const QImage image(resource(name));
        EXPECT_EQ(image.size(), size);
    }
    QFile svg(resource("ecoutel.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(WindowPictures, GlyphsAreTransparentAroundTheirDrawing)
{
    for (const char* name : {"fin.png", "menu.png", "ecoutel-32.png"}) {
        SCOPED_TRACE(name);
        const QImage image(resource(name));
        ASSERT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
}

// The menu draws its "V1.27" label, aqua on navy, over the title artwork at
// (52, 64) of the picture: the artwork is plain navy there.
TEST(WindowPictures, TitleArtworkIsPlainNavyUnderTheVersionLabel)
{
    const QImage title(resource("title.jpg"));
    const QRect label(52, 64, 70, 29);
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x) {
            const QColor colour = title.pixelColor(x, y);
            ASSERT_LE(colour.red() + colour.green(), 6) << x << "," << y;
            ASSERT_NEAR(colour.blue(), 128, 4) << x << "," << y;
        }
}

}  // namespace
