// Screen services: text, attributes and frames written straight into the
// cells, the window stack behind every pop-up, the saved row and screen,
// cursor shapes, the fixed row-25 messages, the speaker, region scrolling and
// the packed screen image loader.
//
// Rows are 1-25 and columns 1-80. None of these moves the cursor unless it
// says so, and none clips: a write that runs past column 80 continues on the
// next row, as it did in the adapter's linear memory. Whatever a caller gets
// wrong, nothing is ever written outside the 2000 cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// --- text and attributes ----------------------------------------------------

// Writes text into consecutive cells from (row, col) in attr.
void PRINTAT(Runtime& rt, int row, int col, int attr, std::string_view text);
// Sets the attribute of count consecutive cells from (row, col); characters stay.
void PAINTAT(Runtime& rt, int row, int col, int attr, int count);

// --- frames -------------------------------------------------------------------

// A frame in the single, double or blank border set; the interior is untouched.
void BOXSNGL(Runtime& rt, int row1, int col1, int row2, int col2, int attr);
void BOXDBL(Runtime& rt, int row1, int col1, int row2, int col2, int attr);
void BOXBLANK(Runtime& rt, int row1, int col1, int row2, int col2, int attr);

// The framed window routine.
//   action 0: allocate (first time) or empty the pop-up buffer; style is then
//             the largest buffer size in bytes. Nothing is drawn.
//   action 1: save the rectangle; 2: restore the last saved one (WINREST);
//   action 3: draw only; 4: save, then draw.
//   style 1: blank fill; 2: exploding window; other: frame only.
//   border 1: single, 2: double, other: no frame.
// The title goes at (row1, title_col) in title_attr between brackets in attr.
void DRAWBOX(Runtime& rt, int action, int style, int attr, int row1, int col1, int row2,
             int col2, int border, int title_col, int title_attr, std::string_view title);

// --- window stack ---------------------------------------------------------------

// Empties the window stack and binds it to the pop-up buffer, sized to size
// bytes (recorded; a save that does not fit grows the buffer).
void WININIT(Runtime& rt, long size);
// Pushes the rectangle (inclusive) with its coordinates.
void WINSAVE(Runtime& rt, int row1, int col1, int row2, int col2);
// Pops the last pushed rectangle back onto the screen. Nothing saved: nothing happens.
void WINREST(Runtime& rt);

// --- saved row and saved screen -------------------------------------------------

void LINESAVE(Runtime& rt, int row);  // one row; a new save overwrites the last
void LINEREST(Runtime& rt);           // back to the row it came from
void SCRSAVE(Runtime& rt);            // the whole screen
void SCRREST(Runtime& rt);            // nothing happens before the first SCRSAVE

// --- cursor -------------------------------------------------------------------

void CURSOFF(Runtime& rt);                     // start line 14, end line 0: hidden
void CURSON(Runtime& rt);                      // the adapter's normal shape (6-7 or 12-13)
void CURSHAPE(Runtime& rt, int start, int end);

// --- row-25 messages and pauses ---------------------------------------------------

void PLSWAIT(Runtime& rt);  // " Please Wait" at row 25, column 69, in the wait attribute
// "Press any key to continue..." on row 25 in the notice attribute; waits for
// one key, which is discarded.
void ANYKEY(Runtime& rt);
// The F1/F10 prompt on row 25 in the prompt attribute; waits for F1 (returns
// 1) or F10 (returns 10), ignoring every other key.
int F1ORF10(Runtime& rt);

// The code of a BIOS key word as the key wait computes it: the character when
// the low byte is a character, else minus the scan code.
int key_code(uint16_t key_word);
// One key through ScreenState::key_wait, or decoded straight from rt.wait_key().
int screen_key_wait(Runtime& rt);

// --- speaker --------------------------------------------------------------------

// One duration unit of TONE in milliseconds (see sound.cpp).
inline constexpr int kToneUnitMs = 10;
void TONE(Runtime& rt, int frequency, int duration);
void BEEP(Runtime& rt);  // TONE 880, 16

// --- scrolling, reading, machine facts ---------------------------------------------

// lines > 0 scrolls the rectangle up, lines < 0 down by -lines, 0 clears it;
// vacated rows are blanks in attr.
void SCROLL(Runtime& rt, int lines, int row1, int col1, int row2, int col2, int attr);
// Character and attribute under the cursor. There is one display page.
void READCELL(Runtime& rt, int page, int& ch, int& attr);
// Colour (mono 0) or monochrome (mono != 0) library message attributes.
void SCHEME(Runtime& rt, int mono);
// Low byte of the equipment word.
int EQUIP(Runtime& rt);

// --- packed screen images -----------------------------------------------------------

// Delivers up to count bytes of the image into buffer and returns how many;
// 0 at the end of the file or on a read failure.
using ImageReader = std::function<std::size_t(uint8_t* buffer, std::size_t count)>;

// Paints a packed screen image from the reader's current position. The image
// stops at its end word, at the end of the data (a truncated image paints
// what it holds) and at the last cell of the screen.
void SCRLOAD(Runtime& rt, const ImageReader& read);
// The same from an open file at a byte position (through rt.dos). A failed
// seek paints nothing.
void SCRLOAD(Runtime& rt, int handle, long position);

}  // namespace virn
