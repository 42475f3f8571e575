// A terminal emulator (libvterm) to feed rendered bytes into and read back
// cells, colours, blink, cursor and bells.
#pragma once

#include <vterm.h>

#include <string>
#include <string_view>

#include "support/seen_colour.hpp"

namespace vardolin::testing {

// Feeds bytes to libvterm and reads back the screen they produce. Push hands the bytes to the
// parser, and the cell readers then fetch one cell at a time by row and column. The cursor's place
// is asked of libvterm on demand, while its visibility, shape and blink and the bell count are
// recorded by callbacks as the bytes are parsed. Those callbacks write through this object's
// address, so the object is neither copied nor moved.
class VtermProbe {
 public:
  VtermProbe(int rows = 25, int columns = 80) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = &VtermProbe::OnProp;
    callbacks_.bell = &VtermProbe::OnBell;
    // Set before the reset below, so that the cursor properties the reset announces reach OnProp.
    // libvterm keeps both pointers and copies neither struct.
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermProbe() { vterm_free(vt_); }
  VtermProbe(const VtermProbe&) = delete;
  VtermProbe& operator=(const VtermProbe&) = delete;

  void Push(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  void Resize(int rows, int columns) { vterm_set_size(vt_, rows, columns); }

  // 1-based.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    // libvterm counts from 0, so Cell(1, 1) reads position {0, 0}.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }
  char32_t Glyph(int row, int column) const {
    const char32_t c = Cell(row, column).chars[0];
    // A cell never written holds 0; it reads as a space, so Text keeps its columns aligned.
    return c == 0 ? U' ' : c;
  }
  // The row's glyphs as UTF-8, blanks included.
  std::string Text(int row, int first, int last) const {
    std::string out;
    for (int column = first; column <= last; ++column) {
      const char32_t c = Glyph(row, column);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        // Three bytes carry 16 bits, up to U+FFFF: the full block U+2588 becomes E2 96 88.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    return out;
  }
  // Indexed colour number, or -1 for the terminal's default.
  static int Index(const VTermColor& colour, bool foreground) {
    // Tested first because the default flag is held beside the colour's type: a default colour is
    // also marked as indexed or RGB.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return -1;
    }
    // -2 stands for an RGB colour, which has no index.
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }
  int Foreground(int row, int column) const { return Index(Cell(row, column).fg, true); }
  support::SeenColour SeenForeground(int row, int column) const {
    return support::SeenColourOf(Cell(row, column).fg, true);
  }
  support::SeenColour SeenBackground(int row, int column) const {
    return support::SeenColourOf(Cell(row, column).bg, false);
  }
  int Background(int row, int column) const { return Index(Cell(row, column).bg, false); }
  bool Blink(int row, int column) const { return Cell(row, column).attrs.blink != 0; }
  bool Bold(int row, int column) const { return Cell(row, column).attrs.bold != 0; }

  // 1-based.
  std::pair<int, int> Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }
  bool CursorVisible() const { return cursor_visible_; }
  int CursorShape() const { return cursor_shape_; }
  bool CursorBlink() const { return cursor_blink_; }
  int Bells() const { return bells_; }

 private:
  static int OnProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VtermProbe*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
    if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink_ = value->boolean != 0;
    // Nonzero accepts the change; on 0 libvterm would not store the new property value.
    return 1;
  }
  static int OnBell(void* user) {
    ++static_cast<VtermProbe*>(user)->bells_;
    return 1;
  }

  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int cursor_shape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool cursor_blink_ = true;
  int bells_ = 0;
};

}  // namespace vardolin::testing
