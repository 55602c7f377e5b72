// Reading back the cells that findings point at, as the component cuts its records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CsvCells.h"
#include "csv/CLCAccCsvAccReport.h"
#include "diagnostics/CLCValidResult.h"
#include "platform/CodePage.h"

namespace {

// Shift-JIS of 山田 and of the ideographic space.
const std::string kYamada = "\x8E\x52\x93\x63";
const std::string kIdeographicSpace = "\x81\x40";

TEST(CsvCells, ReadsCellsAsTheComponentCutsRecords) {
    const struct {
        const char* name;
        std::string bytes;
        CellPosition position;
        const char* text;  // null: no such cell
    } cases[] = {
        {"plain cell", "a,b,c\r\nd,e,f\r\n", {2, 3}, "f"},
        {"LF and CR end lines too", "a,b\nc,d\re,f", {3, 1}, "e"},
        {"empty lines are no records", "\r\na,b\r\n\r\nc,d\r\n", {2, 2}, "d"},
        {"a blank line of one field is no record", "a,b\r\n \t\r\nc,d\r\n", {2, 1}, "c"},
        // Its findings and those of the next record share a number: the cell could be either.
        {"a line of one field shares the next record's number",
         "a,b\r\nlonely\r\nc,d\r\n",
         {2, 1},
         nullptr},
        {"the record after it", "a,b\r\nlonely\r\nc,d\r\ne,f\r\n", {3, 2}, "f"},
        {"quoted comma, line end and quote", "x,\"1,\r\n2\"\"3\"\r\ny,z", {1, 2}, "1,\r\n2\"3"},
        {"text after the closing quote", "x,\"ab\"cd,e", {1, 2}, "abcd"},
        {"a quote inside a field is a byte", "x,a\"b,c", {1, 2}, "a\"b"},
        {"blanks around a field are not in it",
         "x, " + kIdeographicSpace + kYamada + "\t ,y",
         {1, 2},
         "山田"},
        {"Shift-JIS as UTF-8", kYamada + ",\xB1\xB2", {1, 2}, "ｱｲ"},
        {"a trailing comma leaves an empty field", "x,y,", {1, 3}, ""},
        {"empty cell", "x,,z", {1, 2}, ""},
        {"the data ends at a zero byte", std::string("x,y\r\n\0a,b", 10), {2, 1}, nullptr},
        {"column beyond the record", "x,y", {1, 3}, nullptr},
        {"row beyond the file", "x,y\r\n", {2, 1}, nullptr},
        {"quotes left open", "x,\"abc", {1, 2}, "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvCells cells(c.bytes, {c.position});
        const SharedText* text = cells.Find(c.position);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr) << text->str();
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(*text, c.text);
        }
    }
}

TEST(CsvCells, ReadsWhatTheComponentsParserReads) {
    // Every cell of every record, and one column past each, as the component stores them. (Lines
    // of one field that isn't blank are left out: they share a number with the next record.)
    const std::string cases[] = {
        "a,b,\r\n\"a,b\",c\n\"a\r\nb\",c\nx,y",
        "\"\",x\r\n\"a\"\"b\",x\r\na\"b,x\r\n \"q\",x\r\n\" a \",x\r\n\"ab\"cd,x\r\n\"a\"b\"c,x",
        "a,\"b\nc,d",
        "\r\n\n\r\r\n \t\na,b\n\n\x81\x40\nc,d\re,f\n\rg,h\n,\n",
        "\t\v\f a \t,\x81\x40\x81\x40"
        "b\x81\x40\r\n\x88\x81\x40,\x81\x40\x88\x81\r\n  a b  ,c",
        "\"  a  \"  ,x,\"\r\n",
        kYamada + ",\xB1\xB2,\x81\x40" + kYamada + "\x81\x40\r\n",
    };
    for (const std::string& data : cases) {
        SCOPED_TRACE(data);
        CLCValidResult::DeleteInstance();
        CLCAccCsvAccReport parser;
        ASSERT_EQ(parser.ReadData(data.c_str(), u"385", nullptr), 1);
        std::vector<CellPosition> positions;
        for (int32_t record = 0; record < parser.GetRecordNum(); ++record) {
            for (int column = 1; column <= 5; ++column) positions.push_back({record + 1, column});
        }
        positions.push_back({parser.GetRecordNum() + 1, 1});
        const CsvCells cells(data, positions);
        for (const CellPosition& position : positions) {
            SCOPED_TRACE(std::to_string(position.row) + "," + std::to_string(position.column));
            const char* expected = parser.GetColumnValue(position.row - 1, position.column - 1);
            const SharedText* text = cells.Find(position);
            if (expected == nullptr) {
                EXPECT_EQ(text, nullptr);
            } else {
                ASSERT_NE(text, nullptr);
                EXPECT_EQ(*text, codepage::WideToUtf8(codepage::AnsiToWide(expected)));
            }
        }
    }
    CLCValidResult::DeleteInstance();
}

TEST(CsvCells, KeepsOnlyTheAskedCellsOfManyInAnyOrder) {
    std::string bytes;
    for (int row = 1; row <= 1000; ++row) {
        for (int column = 1; column <= 5; ++column) {
            bytes += std::to_string(row * 10 + column) + (column == 5 ? "\r\n" : ",");
        }
    }
    // Asked out of order, one twice; a cell not asked for is not given.
    const CsvCells cells(bytes, {{1000, 5}, {2, 1}, {500, 3}, {2, 1}});
    const std::vector<std::pair<CellPosition, const char*>> expected = {
        {{2, 1}, "21"}, {{500, 3}, "5003"}, {{1000, 5}, "10005"}, {{2, 2}, nullptr}};
    for (const auto& [position, text] : expected) {
        SCOPED_TRACE(std::to_string(position.row) + "," + std::to_string(position.column));
        const SharedText* found = cells.Find(position);
        if (text == nullptr) {
            EXPECT_EQ(found, nullptr);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, text);
        }
    }
}

TEST(CsvCells, AStartOfTheDataGivesTheWholeDatasCellsOrAsksForMore) {
    // Every start of the data, cut at each byte: a walk that says it needs no more bytes gives
    // exactly the cells of the whole data; one that stopped at the last line asked for says so.
    const std::string cases[] = {
        "a,b\r\nlonely\r\nc,\"d\r\ne\"\r\nf,g\r\nh,i\r\n",
        "x,y\r\n\"1,\r\n2\",z\r\n\r\nq,r,s\r\nt,u",
    };
    const std::vector<CellPosition> positions = {{1, 1}, {2, 2}, {3, 1}, {2, 1}};
    for (const std::string& data : cases) {
        const CsvCells whole(data, positions);
        bool stoppedEarly = false;
        for (size_t cut = 0; cut <= data.size(); ++cut) {
            SCOPED_TRACE(data.substr(0, cut));
            const CsvCells start(std::string_view(data).substr(0, cut), positions);
            if (start.NeedsMoreBytes()) continue;
            stoppedEarly = true;
            for (const CellPosition& position : positions) {
                const SharedText* expected = whole.Find(position);
                const SharedText* text = start.Find(position);
                ASSERT_EQ(text == nullptr, expected == nullptr);
                if (text != nullptr) {
                    EXPECT_EQ(*text, *expected);
                }
            }
        }
        EXPECT_TRUE(stoppedEarly);
    }
}

TEST(CsvCells, CountsTheFieldsOfTheFirstLine) {
    const struct {
        const char* name;
        std::string bytes;
        int fields;
    } cases[] = {
        {"no data", "", 0},
        {"three fields", "a,b,c\r\nd\r\n", 3},
        {"a quoted line end stays in the line", "a,\"b\r\nc\",d\r\n", 3},
        {"an empty first line", "\r\na,b", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CsvCells(c.bytes, {}).FirstLineFields(), c.fields);
    }
}

}  // namespace
