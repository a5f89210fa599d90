#pragma once
// Scroll bars painted in bands of rows, every fill on the painting thread.
//
// Qt's raster engine hands a gradient or line fill of more than about 96 rows to its thread
// pool, 64 rows a piece, and waits until every piece is done: a tall scroll bar's groove and
// handle cost a dozen thread wake-ups and as many waits per paint. A conversation window
// repaints its scroll bar with every showing of its board, and a flood into fifty windows
// paints thousands a second, each one waiting on the pool (and on a busy machine, on the pool
// threads getting a processor). Painted in bands of 64 rows (or columns), each on a small image
// put in place, no fill is long enough to be handed off. The pixels are those the application's
// style paints whole, but for an edge the style blends over what lies under the bar, which may
// round a few levels apart.

class QScrollBar;

namespace platform {

// The rows (or columns, for a horizontal bar) of one band.
constexpr int ScrollBarBand = 64;

// Gives the scroll bar the banded painting of the application's style. One style serves every
// such scroll bar; it lives as long as the application.
void PaintInBands(QScrollBar* bar);

} // namespace platform
