// Key decoding cases that the family tests leave out: the built-in table
// alone (the web page's) with xterm's modifier codes, Escape typed just
// before another key, rxvt's Alt prefix, strings back to back, a sequence
// that is also the start of a longer one, and an 8-bit locale. Codes are
// written as numbers: a renumbered constant must not carry its test along.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.hpp"

namespace vardolin::terminal {
namespace {

using namespace std::chrono_literals;
using Reports = std::vector<KeyReport>;

KeyReport Ext(std::uint8_t scan) { return {0, scan}; }
KeyReport Chr(std::uint8_t character) { return {character, 0}; }

// The reports the bytes give at once, and after the escape delay.
Reports Decode(KeyDecoder& decoder, std::string_view bytes, KeyDecoder::Time at = 0ms) {
  decoder.Feed(bytes, at);
  Reports out;
  while (auto report = decoder.Next()) out.push_back(*report);
  return out;
}
Reports Settled(KeyDecoder& decoder, KeyDecoder::Time at = 1000ms) {
  decoder.Timeout(at);
  Reports out;
  while (auto report = decoder.Next()) out.push_back(*report);
  return out;
}

struct Case {
  const char* bytes;
  Reports keys;
};

void Expect(const KeyTable& table, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string shown;
    for (const char b : std::string_view(c.bytes))
      shown += b == '\x1b' ? std::string("\\E") : std::string(1, b);
    SCOPED_TRACE(shown);
    KeyDecoder decoder(table);
    Reports keys = Decode(decoder, c.bytes);
    const Reports later = Settled(decoder);
    keys.insert(keys.end(), later.begin(), later.end());
    EXPECT_EQ(keys, c.keys);
  }
}

TEST(BuiltinKeyTable, XtermModifierCodes) {
  // 2 Shift, 3 Alt, 4 Alt-Shift, 5 Ctrl, 6 Ctrl-Shift, 7 Ctrl-Alt, 8 Ctrl-Alt-Shift.
  Expect(KeyTable::Builtin(), {
                                  {"\x1b[1;2A", {Ext(72)}},  // Shift-Up is Up
                                  {"\x1b[1;2D", {Ext(75)}},   {"\x1b[1;2H", {Ext(71)}},
                                  {"\x1b[1;2F", {Ext(79)}},   {"\x1b[5;2~", {Ext(73)}},
                                  {"\x1b[6;2~", {Ext(81)}},   {"\x1b[3;2~", {Ext(83)}},
                                  {"\x1b[1;2P", {Ext(84)}},  // Shift-F1
                                  {"\x1b[1;2S", {Ext(87)}},  // Shift-F4
                                  {"\x1b[15;2~", {Ext(88)}},  {"\x1b[24;2~", {Ext(136)}},
                                  {"\x1b[1;5P", {Ext(94)}},   {"\x1b[1;3P", {Ext(104)}},
                                  {"\x1b[24;3~", {Ext(140)}}, {"\x1b[1;5D", {Ext(115)}},
                                  {"\x1b[1;5C", {Ext(116)}},  {"\x1b[1;5F", {Ext(117)}},
                                  {"\x1b[6;5~", {Ext(118)}},  {"\x1b[1;5H", {Ext(119)}},
                                  {"\x1b[5;5~", {Ext(132)}},  {"\x1b[1;3A", {Ext(152)}},  // Alt-Up
                                  {"\x1b[24;6~", {Ext(0)}},  // Ctrl-Shift-F12: break
                                  {"\x1b[Z", {Ext(15)}},
                              });
}

TEST(BuiltinKeyTable, AltKeysByTheirPcCodes) {
  Expect(KeyTable::Builtin(), {
                                  {"\x1bq", {Ext(16)}},
                                  {"\x1bo", {Ext(24)}},
                                  {"\x1bp", {Ext(25)}},
                                  {"\x1b[", {Ext(26)}},
                                  {"\x1b]", {Ext(27)}},
                                  {"\x1b\r", {Ext(28)}},
                                  {"\x1b"
                                   "a",
                                   {Ext(30)}},
                                  {"\x1bl", {Ext(38)}},
                                  {"\x1b;", {Ext(39)}},
                                  {"\x1b'", {Ext(40)}},
                                  {"\x1b`", {Ext(41)}},
                                  {"\x1b\\", {Ext(43)}},
                                  {"\x1bz", {Ext(44)}},
                                  {"\x1bm", {Ext(50)}},
                                  {"\x1b,", {Ext(51)}},
                                  {"\x1b.", {Ext(52)}},
                                  {"\x1b/", {Ext(53)}},
                                  {"\x1b"
                                   "1",
                                   {Ext(120)}},
                                  {"\x1b"
                                   "0",
                                   {Ext(129)}},
                                  {"\x1b-", {Ext(130)}},
                                  {"\x1b=", {Ext(131)}},
                                  {"\x1b\t", {Ext(165)}},
                                  {"\x1b\x7f", {Ext(14)}},
                              });
}

// rxvt: shifted editing keys end in '$', and Alt with a special key is ESC
// before the key's sequence.
KeyTable Rxvt() { return KeyTable::ForTerminal({{"kIC", "\x1b[2$"}, {"kcuu1", "\x1b[A"}}); }

TEST(KeyDecoder, EscapeBeforeAnotherKey) {
  // Elsewhere ESC ESC is Escape twice, and ESC before a sequence is Escape
  // and that key typed fast.
  Expect(KeyTable::Builtin(), {
                                  {"\x1b\x1b", {Chr(27), Chr(27)}},
                                  {"\x1b\x1b[A", {Chr(27), Ext(72)}},
                                  {"\x1b\x1bOP", {Chr(27), Ext(59)}},
                              });
  // rxvt: Alt with the key (dropped by the reader later); an unknown
  // sequence behind the prefix is swallowed whole, none of it typed.
  Expect(Rxvt(), {
                     {"\x1b\x1b[A", {Ext(152)}},
                     {"\x1b\x1b[99~", {}},
                     {"\x1b\x1b[99~7", {Chr('7')}},
                     {"\x1b\x1b", {Ext(1)}},  // Alt-Escape
                 });
}

TEST(KeyDecoder, EscapeThenAKeyAfterTheDelayIsTwoKeys) {
  KeyDecoder decoder(KeyTable::Builtin());
  EXPECT_EQ(Decode(decoder, "\x1b", 0ms), Reports{});
  EXPECT_EQ(Settled(decoder, 30ms), Reports{Chr(27)});
  EXPECT_EQ(Decode(decoder, "q", 31ms), Reports{Chr('q')});
  // Within the delay the same bytes are Alt-Q.
  KeyDecoder fast(KeyTable::Builtin());
  EXPECT_EQ(Decode(fast, "\x1b", 0ms), Reports{});
  EXPECT_EQ(Decode(fast, "q", 10ms), Reports{Ext(16)});
}

TEST(KeyDecoder, StringsBackToBackKeepTheCursorReply) {
  const char* dcs = "\x1bP1$r2 q\x1b\\";
  const char* osc = "\x1b]11;rgb:0000/0000/0000\x1b\\";
  const char* apc = "\x1b_x\x07";
  for (const std::string& bytes : {std::string(dcs) + osc, std::string(osc) + dcs,
                                   std::string(dcs) + apc + "5", std::string(apc) + dcs + "5"}) {
    SCOPED_TRACE(bytes.substr(1, 2));
    KeyDecoder decoder(KeyTable::Builtin());
    Reports keys = Decode(decoder, bytes);
    const Reports later = Settled(decoder);
    keys.insert(keys.end(), later.begin(), later.end());
    EXPECT_EQ(decoder.Replies().cursor_style, 2);
    EXPECT_EQ(keys, bytes.back() == '5' ? Reports{Chr('5')} : Reports{});
  }
}

TEST(KeyDecoder, ASequenceThatStartsALongerOne) {
  // A terminal whose F1 is the start of its F2.
  const KeyTable table = KeyTable::ForTerminal({{"kf1", "\x1b[[1"}, {"kf2", "\x1b[[12"}});
  Expect(table, {
                    {"\x1b[[1", {Ext(59)}},  // settled by the delay
                    {"\x1b[[12", {Ext(60)}},
                });
  KeyDecoder decoder(table);
  EXPECT_EQ(Decode(decoder, "\x1b[[1", 0ms), Reports{}) << "waits: it may go on";
  EXPECT_EQ(Decode(decoder, "2", 5ms), Reports{Ext(60)});
}

TEST(KeyDecoder, EightBitLocaleBytesAreLatin1) {
  KeyDecoder decoder(KeyTable::Builtin(), KeyDecoder::kEscapeDelay, false);
  // é, °, ü, ñ, the pound sign, ½ in code page 437; ¤ has no byte there.
  EXPECT_EQ(Decode(decoder,
                   "\xE9\xB0\xFC\xF1\xA3\xBD"
                   "a"),
            (Reports{Chr(130), Chr(248), Chr(129), Chr(164), Chr(156), Chr(171), Chr('a')}));
  EXPECT_EQ(Decode(decoder, "\xA4"), (Reports{KeyReport{0, 255}}));
}

}  // namespace
}  // namespace vardolin::terminal
