// Names the program derives from paths: the wallpaper bitmap and the
// compressed copy beside an image, and the first command-line argument.
#include <gtest/gtest.h>

#include <string>

#include "actions/file_ops.h"
#include "app/korvalen_app.h"

namespace {

struct DerivedCase {
    const char* path;
    const char* extension;
    const char* expected;
};

TEST(DerivedNames, LastFourCharactersGiveWayToTheExtension) {
    const DerivedCase rows[] = {
        {"C:\\PICS\\SUNSET.GIF", ".BMP", "C:\\PICS\\SUNSET.BMP"},
        {"C:\\PICS\\SUNSET.BMP", ".GIF", "C:\\PICS\\SUNSET.GIF"},
        {"C:\\PICS\\SCAN.PCX", ".TIF", "C:\\PICS\\SCAN.TIF"},
        // No three-letter extension: the last four characters go whatever they are.
        {"C:\\PICS\\PHOTO", ".BMP", "C:\\PICS\\P.BMP"},
        {"photo.jpeg", ".BMP", "photo..BMP"},
        // A name part shorter than four characters keeps its directory.
        {"C:\\A.B", ".BMP", "C:\\A.BMP"},
        {"a.b", ".BMP", "a.BMP"},
        {"C:\\PICS\\AB", ".GIF", "C:\\PICS\\AB.GIF"},
        {"A:XY", ".BMP", "A:XY.BMP"},
    };
    int row = 0;
    for (const DerivedCase& c : rows) {
        ++row;
        EXPECT_EQ(ReplaceLastFour(c.path, c.extension), c.expected) << "row " << row << ": " << c.path;
    }
    EXPECT_EQ(SiblingBitmapName("C:\\PICS\\SUNSET.GIF"), "C:\\PICS\\SUNSET.BMP");
}

TEST(CommandLine, FirstArgumentSplitOnCodesUpTo32) {
    struct Row {
        const char* line;
        std::string expected;
    } rows[] = {
        {"", ""},
        {"   \t ", ""},
        {"C:\\PICS\\A.BMP", "C:\\PICS\\A.BMP"},
        {"  C:\\A.BMP   C:\\B.BMP C:\\C.BMP", "C:\\A.BMP"},
        {"C:\\A.BMP\tC:\\B.BMP", "C:\\A.BMP"},
        {"\"C:\\MY PICS\\A.BMP\"", "\"C:\\MY"},         // no quoting
        {"C:\\\xC4PFEL.BMP next", "C:\\\xC4PFEL.BMP"},  // letters beyond ASCII are not blanks
    };
    int row = 0;
    for (const Row& r : rows) {
        ++row;
        EXPECT_EQ(FirstCommandLineArgument(r.line), r.expected) << "row " << row;
    }
    EXPECT_EQ(FirstCommandLineArgument(nullptr), "");
}

TEST(CommandLine, FirstArgumentIsCutTo254Characters) {
    const std::string longArgument(300, 'X');
    EXPECT_EQ(FirstCommandLineArgument((longArgument + " second").c_str()), std::string(254, 'X'));
}

}  // namespace
