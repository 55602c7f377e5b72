/*
 * Declares the catalogue lookups and names the ids by their codes, so callers write msg::HCD6072E
 * rather than 64. Ids are consecutive rows from 1 to 141, but the codes skip numbers, so an id
 * cannot be worked out from a code's digits. The W codes are the warnings, and the error store
 * tells them apart by id alone.
 */
#pragma once

#include <cstdint>
#include <string_view>

// The fixed message catalogue: a finding is named inside the component by its row (the message id)
// and shown to the host by its code. Row 0 is the empty message. The texts appear only in the trace.

struct MessageEntry {
    // Equals the entry's row in MessageTable, and is what the error store records as messageId.
    int32_t id;
    // What the host sees. MessageIdFromCode compares it exactly, so case and surrounding spaces
    // count.
    const char16_t* code;
    // Appears only in the trace log.
    const char16_t* text;
};

// Row 0 plus ids 1 to 141. An id of 142 or more, or below 0, gives an empty code and text.
inline constexpr int kMessageCount = 142;

extern const MessageEntry MessageTable[kMessageCount];

// The code of an id ("" for 0 and for ids outside the table).
std::u16string_view MessageCode(int id);
// The text of an id ("" for 0 and for ids outside the table).
std::u16string_view MessageText(int id);
// The id of the row whose code equals the text exactly; 0 when no row does.
int MessageIdFromCode(std::u16string_view code);

// Named ids, one per code of the table.
namespace msg {
// The internal-error code, which internalerror::Record leaves alone in the store.
inline constexpr int HCD6000E = 1;
// HCD6001E to HCD6009E have no row, so here the id is the code's last two digits minus 8: 10 − 8 =
// 2.
inline constexpr int HCD6010E = 2;
inline constexpr int HCD6011E = 3;
inline constexpr int HCD6012E = 4;
inline constexpr int HCD6013E = 5;
inline constexpr int HCD6014E = 6;
inline constexpr int HCD6015E = 7;
inline constexpr int HCD6016E = 8;
inline constexpr int HCD6017E = 9;
inline constexpr int HCD6018E = 10;
inline constexpr int HCD6019E = 11;
inline constexpr int HCD6020E = 12;
// Ends the detail text, at row 0 and column 0, when the text is capped at 100000 items.
inline constexpr int HCD6021E = 13;
inline constexpr int HCD6022E = 14;
inline constexpr int HCD6023E = 15;
inline constexpr int HCD6024E = 16;
inline constexpr int HCD6025E = 17;
inline constexpr int HCD6026E = 18;
inline constexpr int HCD6027E = 19;
inline constexpr int HCD6028E = 20;
inline constexpr int HCD6029E = 21;
inline constexpr int HCD6030E = 22;
inline constexpr int HCD6031E = 23;
inline constexpr int HCD6032E = 24;
inline constexpr int HCD6033E = 25;
inline constexpr int HCD6034E = 26;
inline constexpr int HCD6035E = 27;
inline constexpr int HCD6036E = 28;
inline constexpr int HCD6037E = 29;
inline constexpr int HCD6038E = 30;
inline constexpr int HCD6039E = 31;
inline constexpr int HCD6040E = 32;
inline constexpr int HCD6041E = 33;
inline constexpr int HCD6042E = 34;
inline constexpr int HCD6043E = 35;
inline constexpr int HCD6044E = 36;
inline constexpr int HCD6045E = 37;
inline constexpr int HCD6046E = 38;
inline constexpr int HCD6047E = 39;
inline constexpr int HCD6048E = 40;
inline constexpr int HCD6049E = 41;
inline constexpr int HCD6050E = 42;
inline constexpr int HCD6051E = 43;
inline constexpr int HCD6052E = 44;
inline constexpr int HCD6053E = 45;
inline constexpr int HCD6054E = 46;
inline constexpr int HCD6055E = 47;
inline constexpr int HCD6056E = 48;
inline constexpr int HCD6057E = 49;
inline constexpr int HCD6058E = 50;
inline constexpr int HCD6059E = 51;
inline constexpr int HCD6060E = 52;
inline constexpr int HCD6061E = 53;
inline constexpr int HCD6062E = 54;
inline constexpr int HCD6063E = 55;
inline constexpr int HCD6064E = 56;
inline constexpr int HCD6065E = 57;
inline constexpr int HCD6066E = 58;
inline constexpr int HCD6067E = 59;
inline constexpr int HCD6068E = 60;
inline constexpr int HCD6069E = 61;
inline constexpr int HCD6070E = 62;
inline constexpr int HCD6071E = 63;
// Recorded at row 99999, column 2 when the type matches no specific-account form. HCD6135E plays
// this part for the certificate of balance.
inline constexpr int HCD6072E = 64;
inline constexpr int HCD6073E = 65;
inline constexpr int HCD6074E = 66;
inline constexpr int HCD6075E = 67;
inline constexpr int HCD6076E = 68;
// There is no HCD6077E, so the offset becomes 9: 78 − 9 = 69.
inline constexpr int HCD6078E = 69;
inline constexpr int HCD6079E = 70;
inline constexpr int HCD6080E = 71;
inline constexpr int HCD6081E = 72;
inline constexpr int HCD6082E = 73;
inline constexpr int HCD6083E = 74;
inline constexpr int HCD6084E = 75;
inline constexpr int HCD6085E = 76;
inline constexpr int HCD6086E = 77;
// There is no HCD6087E either, so the offset becomes 10: 88 − 10 = 78.
inline constexpr int HCD6088E = 78;
// Together with 80, 101, 112 and 122 these are the five W ids, which HasError passes over.
inline constexpr int HCD6089W = 79;
inline constexpr int HCD6090W = 80;
inline constexpr int HCD6091E = 81;
inline constexpr int HCD6092E = 82;
inline constexpr int HCD6093E = 83;
// Ids 84, 85 and 118 to 120 are the ones AppendErrorColumnsForInterColumn skips.
inline constexpr int HCD6094E = 84;
inline constexpr int HCD6095E = 85;
inline constexpr int HCD6096E = 86;
inline constexpr int HCD6097E = 87;
inline constexpr int HCD6098E = 88;
inline constexpr int HCD6099E = 89;
inline constexpr int HCD6100E = 90;
inline constexpr int HCD6101E = 91;
inline constexpr int HCD6102E = 92;
inline constexpr int HCD6103E = 93;
inline constexpr int HCD6104E = 94;
inline constexpr int HCD6105E = 95;
inline constexpr int HCD6106E = 96;
inline constexpr int HCD6107E = 97;
inline constexpr int HCD6108E = 98;
inline constexpr int HCD6109E = 99;
inline constexpr int HCD6110E = 100;
inline constexpr int HCD6111W = 101;
inline constexpr int HCD6112E = 102;
inline constexpr int HCD6113E = 103;
inline constexpr int HCD6114E = 104;
inline constexpr int HCD6115E = 105;
inline constexpr int HCD6116E = 106;
inline constexpr int HCD6117E = 107;
inline constexpr int HCD6118E = 108;
inline constexpr int HCD6119E = 109;
inline constexpr int HCD6120E = 110;
inline constexpr int HCD6121E = 111;
inline constexpr int HCD6122W = 112;
inline constexpr int HCD6123E = 113;
inline constexpr int HCD6124E = 114;
inline constexpr int HCD6125E = 115;
inline constexpr int HCD6126E = 116;
inline constexpr int HCD6127E = 117;
inline constexpr int HCD6128E = 118;
inline constexpr int HCD6129E = 119;
inline constexpr int HCD6130E = 120;
inline constexpr int HCD6131E = 121;
inline constexpr int HCD6132W = 122;
inline constexpr int HCD6133E = 123;
inline constexpr int HCD6134E = 124;
inline constexpr int HCD6135E = 125;
inline constexpr int HCD6136E = 126;
inline constexpr int HCD6137E = 127;
inline constexpr int HCD6138E = 128;
// There is no HCD6139E, so 6140 takes 129, right after 6138 at 128.
inline constexpr int HCD6140E = 129;
inline constexpr int HCD6141E = 130;
inline constexpr int HCD6142E = 131;
inline constexpr int HCD6143E = 132;
inline constexpr int HCD6144E = 133;
inline constexpr int HCD6145E = 134;
inline constexpr int HCD6147E = 135;
inline constexpr int HCD6148E = 136;
inline constexpr int HCD6149E = 137;
// Recorded when a specific-account file's first record has a column count that matches no form.
inline constexpr int HCD6150E = 138;
inline constexpr int HCD6151E = 139;
// There is no HCD6152E. HCD6154E, at 141, is the last row.
inline constexpr int HCD6153E = 140;
inline constexpr int HCD6154E = 141;
}  // namespace msg
