// The column widths of a table: each column's narrowest and widest width and percentage share
// from its cells, and the widths for a grid width, by pixel or percentage requests.

#include <algorithm>

#include "html/sections/table.h"
#include "html/sections/table_sizes.h"

namespace html {

using platform::MulDiv;
using namespace tablesizes;

// Works through the distinct column spans in ascending order, so single-column cells set each
// column's narrowest and widest width first and wider cells then only grow the columns they cover.
// A cell with a pixel WIDTH has a minimum of at least that width and a maximum equal to its
// minimum.
void ThtmlTable::pixelMethod(ColumnRange& R) const
{
    const std::vector<Placed> all = cells();
    for (int span : columnSpans()) {
        for (const Placed& p : all) {
            if (p.Cell->ColSpan != span)
                continue;
            int mn = 0, mx = 0;
            cellRange(*p.Cell, mn, mx);
            if (isPixelWidth(*p.Cell)) {
                // For example, WIDTH=100 with padding 1 and spacing 2 gives a minimum of at least
                // 104. Setting the maximum to the same value stops the column from being stretched
                // past it by this cell.
                mn = std::max(mn, pixels(p.Cell->RequestedWidth) + 2 * CellPadding + CellSpacing);
                mx = mn;
            }
            const int c = p.Column;
            if (span == 1) {
                R.Min[c] = std::max(R.Min[c], mn);
                R.Max[c] = std::max(R.Max[c], mx);
                continue;
            }
            // Raises the spanned columns' sum to need in proportion to each column's current
            // value, up to MulDiv rounding. Columns of 30 and 10 with a need of 60 share the
            // excess of 20 as 15 and 5, giving 45 and 15. If all the columns are still 0, the
            // first spanned column takes the whole need.
            auto grow = [&](std::array<int, kMaxColumns + 1>& v, int need) {
                long long sum = 0;
                for (int k = c; k < c + span; ++k)
                    sum += v[k];
                if (need <= sum)
                    return;
                if (sum == 0) {
                    v[c] = need;
                    return;
                }
                for (int k = c; k < c + span; ++k)
                    v[k] += MulDiv(v[k], need - int(sum), int(sum));
            };
            grow(R.Min, mn);
            grow(R.Max, mx);
        }
    }
    // Only the first ColumnCount entries count; the array has room for every column a table may
    // have.
    R.MinTotal = R.MaxTotal = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        R.MinTotal += R.Min[c];
        R.MaxTotal += R.Max[c];
    }
}

// Picks one rule for all columns from the totals. When the minimums reach W, each column gets its
// minimum and the grid is wider than W. When the maximums fit and the table has no WIDTH, each
// column gets its maximum. Otherwise W minus the minimums is split by each column's range:
// minimums 50 and 50, maximums 150 and 50, W 150 give 100 and 50. With a table WIDTH this split
// can carry columns past their maximums.
void ThtmlTable::pixelWidths(const ColumnRange& R, int W)
{
    const long long D = R.MaxTotal - R.MinTotal;
    for (int c = 0; c < ColumnCount; ++c) {
        if (R.MinTotal >= W)
            ColumnWidths[c] = R.Min[c];
        else if (R.MaxTotal <= W && !hasWidth())
            ColumnWidths[c] = R.Max[c];
        else if (D >= 1)
            ColumnWidths[c] = R.Min[c] + MulDiv(R.Max[c] - R.Min[c], W - int(R.MinTotal), int(D));
        else if (R.MinTotal > 0)
            ColumnWidths[c] = R.Min[c] + MulDiv(R.Min[c], W - int(R.MinTotal), int(R.MinTotal));
        else
            ColumnWidths[c] = R.Min[c];
    }
}

// Does the same as pixelMethod and also gathers each column's share in tenths of a percent. A
// pixel cell WIDTH becomes a share of W, so with W 0 only percentage widths give shares. The
// shares are reset on each call.
void ThtmlTable::percentMethod(ColumnRange& R, int W)
{
    ColumnShares.assign(std::size_t(kMaxColumns) + 1, 0);
    const std::vector<Placed> all = cells();
    for (int span : columnSpans()) {
        for (const Placed& p : all) {
            if (p.Cell->ColSpan != span)
                continue;
            int mn = 0, mx = 0;
            cellRange(*p.Cell, mn, mx);
            int P = 0;
            // A percentage cell's width is already in tenths and is capped at 1000, the whole
            // width. A pixel width of 150 in W 600 gives MulDiv(150, 1000, 600) = 250.
            if (p.Cell->WidthIsPercent)
                P = std::clamp(p.Cell->RequestedWidth, 0, 1000);
            else if (p.Cell->RequestedWidth > 0 && W > 0)
                P = std::min(1000, MulDiv(pixels(p.Cell->RequestedWidth), 1000, W));
            const int c = p.Column;
            const int end = c + span;
            if (span == 1) {
                R.Min[c] = std::max(R.Min[c], mn);
                R.Max[c] = std::max(R.Max[c], mx);
                ColumnShares[c] = std::max(ColumnShares[c], P);
                continue;
            }
            // Sums the spanned columns' current ranges and shares, and counts the columns that
            // have no share yet.
            long long minSum = 0, maxSum = 0, pctSum = 0;
            int noPct = 0;
            for (int k = c; k < end; ++k) {
                minSum += R.Min[k];
                maxSum += R.Max[k];
                if (ColumnShares[k] > 0)
                    pctSum += ColumnShares[k];
                else
                    ++noPct;
            }
            const long long excessMin = mn - minSum;
            const long long excessMax = mx - maxSum;
            // Without any percentage, a wider cell rescales the spanned minimums proportionally.
            // For example, a need of 90 over minimums 20 and 40 gives 30 and 60. With all zeros
            // the need is split evenly, and the remainder of mn / span is dropped.
            if (P < 1 && pctSum < 1) {
                if (excessMin > 0)
                    for (int k = c; k < end; ++k)
                        R.Min[k] = minSum > 0 ? MulDiv(mn, R.Min[k], int(minSum)) : mn / span;
                if (excessMax >= 1)
                    for (int k = c; k < end; ++k)
                        R.Max[k] = maxSum > 0 ? MulDiv(mx, R.Max[k], int(maxSum)) : mx / span;
                continue;
            }
            // The part of the cell's share that the columns lack is split evenly over the columns
            // without a share. With P 500, one column at 200 and two without, each of the two gets
            // 150.
            const long long each = noPct == 0 ? 0 : std::max(0LL, (P - pctSum) / noPct);
            // When every spanned column has a share but the cell asks for more, the shares are
            // scaled up: 100 and 200 with P 600 become 200 and 400.
            if (noPct == 0 && P > pctSum) {
                for (int k = c; k < end; ++k)
                    ColumnShares[k] = MulDiv(ColumnShares[k], P, int(pctSum));
            } else if (each > 0) {
                for (int k = c; k < end; ++k)
                    if (ColumnShares[k] == 0)
                        ColumnShares[k] = int(each);
            }
            const long long totPct = std::max<long long>(pctSum, P);
            // The columns still without a percentage after the shares above were handed out.
            int stillNoPct = 0;
            long long stillMaxSum = 0;
            for (int k = c; k < end; ++k)
                if (ColumnShares[k] == 0) {
                    ++stillNoPct;
                    stillMaxSum += R.Max[k];
                }
            // If every spanned column now has a share, each minimum rises to at least its share of
            // the cell's minimum. Otherwise the shortfall goes only to columns still without a
            // share, weighted by their maximums, or evenly when those maximums are all 0.
            if (excessMin > 0) {
                for (int k = c; k < end; ++k) {
                    if (stillNoPct == 0)
                        R.Min[k] = std::max(R.Min[k], MulDiv(mn, ColumnShares[k], int(totPct)));
                    else if (ColumnShares[k] == 0)
                        R.Min[k] += stillMaxSum > 0 ? MulDiv(int(excessMin), R.Max[k], int(stillMaxSum))
                                                    : int(excessMin / stillNoPct);
                }
            }
            // The extra maximum follows the same rule, except that it is spread evenly among the
            // share-less columns.
            if (excessMax >= 1) {
                for (int k = c; k < end; ++k) {
                    if (stillNoPct == 0)
                        R.Max[k] = std::max(R.Max[k], MulDiv(mx, ColumnShares[k], int(totPct)));
                    else if (ColumnShares[k] == 0)
                        R.Max[k] += int(excessMax / stillNoPct);
                }
            }
        }
    }
    R.MinTotal = R.MaxTotal = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        R.MaxTotal += R.Max[c];
        R.MinTotal += R.Min[c];
    }
}

// Share columns start at W times their share; one that would fall below its minimum is pinned at
// the minimum. Columns without a share start at their minimum. For example, W 500, shares 400 and
// 0, and minimums 100 and 50 give 200 and 50 to start with.
void ThtmlTable::specifiedWidths(const ColumnRange& R, int W)
{
    std::array<bool, kMaxColumns + 1> fixed{};
    auto sum = [&] {
        long long s = 0;
        for (int c = 0; c < ColumnCount; ++c)
            s += ColumnWidths[c];
        return s;
    };
    auto unfixedShares = [&] {
        long long s = 0;
        for (int c = 0; c < ColumnCount; ++c)
            if (ColumnShares[c] > 0 && !fixed[c])
                s += ColumnShares[c];
        return s;
    };
    for (int c = 0; c < ColumnCount; ++c) {
        if (ColumnShares[c] > 0) {
            const int w = MulDiv(W, ColumnShares[c], 1000);
            if (w < R.Min[c]) {
                ColumnWidths[c] = R.Min[c];
                fixed[c] = true;
            } else {
                ColumnWidths[c] = w;
            }
        } else {
            ColumnWidths[c] = R.Min[c];
        }
    }
    long long total = sum();
    if (total > W) {
        // Takes the excess off unpinned share columns in proportion to their shares. A column the
        // cut would push below its minimum is pinned instead and the cut is worked out again, for
        // at most four rounds, before the final cut.
        for (int round = 0; round < 4; ++round) {
            const long long excess = sum() - W;
            const long long shares = unfixedShares();
            if (excess <= 0 || shares <= 0)
                break;
            bool newlyFixed = false;
            for (int c = 0; c < ColumnCount; ++c) {
                if (ColumnShares[c] <= 0 || fixed[c])
                    continue;
                const int cut = MulDiv(int(excess), ColumnShares[c], int(shares));
                if (ColumnWidths[c] - cut < R.Min[c]) {
                    ColumnWidths[c] = R.Min[c];
                    fixed[c] = true;
                    newlyFixed = true;
                }
            }
            if (!newlyFixed)
                break;
        }
        const long long excess = sum() - W;
        const long long shares = unfixedShares();
        if (excess > 0 && shares > 0)
            for (int c = 0; c < ColumnCount; ++c)
                if (ColumnShares[c] > 0 && !fixed[c])
                    ColumnWidths[c] -= MulDiv(int(excess), ColumnShares[c], int(shares));
    } else if (total < W) {
        const long long shortfall = W - total;
        int freeColumns = 0;
        long long range = 0;
        for (int c = 0; c < ColumnCount; ++c)
            if (ColumnShares[c] == 0) {
                ++freeColumns;
                range += R.Max[c] - R.Min[c];
            }
        // Without share-less columns, the shortfall goes to the unpinned share columns by share.
        // Otherwise it is split by range when half of it fits in the combined ranges, else evenly:
        // the example above adds all 250 to the second column, since 125 exceeds its range of 100.
        if (freeColumns == 0) {
            const long long shares = unfixedShares();
            if (shares > 0)
                for (int c = 0; c < ColumnCount; ++c)
                    if (!fixed[c])
                        ColumnWidths[c] += MulDiv(int(shortfall), ColumnShares[c], int(shares));
        } else if (shortfall / 2 <= range && range > 0) {
            for (int c = 0; c < ColumnCount; ++c)
                if (ColumnShares[c] == 0)
                    ColumnWidths[c] += MulDiv(int(shortfall), R.Max[c] - R.Min[c], int(range));
        } else {
            for (int c = 0; c < ColumnCount; ++c)
                if (ColumnShares[c] == 0)
                    ColumnWidths[c] += int(shortfall / freeColumns);
        }
    }
    // Rounding leftovers are handled here. A surplus goes to the first column; a deficit comes off
    // the first unpinned column, which cannot go below 0.
    const long long rest = W - sum();
    if (rest > 0 && ColumnCount > 0) {
        ColumnWidths[0] += int(rest);
    } else if (rest < 0) {
        for (int c = 0; c < ColumnCount; ++c)
            if (!fixed[c]) {
                ColumnWidths[c] = std::max(0, ColumnWidths[c] + int(rest));
                break;
            }
    }
}

// N is the narrowest table in which every share column's maximum fits its share and the other
// maximums fit in what P leaves. For example, share 500 with maximum 100 needs 200, and others
// with a maximum of 150 need 300, so N is 300. When N fits in W the widths are set at N: 150 for
// the share column and 150 split by maximum for the others.
bool ThtmlTable::naturalPercentWidths(ColumnRange& R, int W, long long P)
{
    long long N = 0;
    long long othersMax = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        if (ColumnShares[c] > 0)
            N = std::max<long long>(N, MulDiv(R.Max[c], 1000, ColumnShares[c]));
        else
            othersMax += R.Max[c];
    }
    if (P < 1000)
        N = std::max<long long>(N, MulDiv(int(othersMax), 1000, int(1000 - P)));
    else
        N = std::max<long long>(N, othersMax < 1 ? 0 : 30000);

    if (N <= W) {
        for (int c = 0; c < ColumnCount; ++c)
            if (ColumnShares[c] > 0)
                ColumnWidths[c] = MulDiv(int(N), ColumnShares[c], 1000);
        const int rest = MulDiv(int(N), int(1000 - P), 1000);
        for (int c = 0; c < ColumnCount; ++c)
            if (ColumnShares[c] == 0)
                ColumnWidths[c] = othersMax > 0 ? MulDiv(rest, R.Max[c], int(othersMax)) : 0;
        return true;
    }

    // Too wide: percentages the width cannot honour are dropped and the rest scaled down until
    // the kept ones fit beside the other columns' minimums. Each round either ends or scales
    // the shares down; the bound stops rounding from keeping it going.
    for (int round = 0; round < 64; ++round) {
        bool anyKept = false;
        long long keptWidths = 0, othersMin = 0;
        for (int c = 0; c < ColumnCount; ++c) {
            // A share is kept only when its pixel width exceeds the column's minimum. A dropped
            // share is zeroed in ColumnShares for good, and that column's minimum joins the
            // others' minimums.
            if (ColumnShares[c] > 0 && R.Min[c] <= MulDiv(W, ColumnShares[c], 1000) - 1) {
                anyKept = true;
                keptWidths += MulDiv(W, ColumnShares[c], 1000);
            } else {
                ColumnShares[c] = 0;
                othersMin += R.Min[c];
            }
        }
        if (!anyKept)
            return false;
        // The kept columns get their pixel width as both minimum and maximum, so the fitting that
        // follows treats them as fixed. The totals are then rebuilt.
        if (keptWidths + othersMin <= W) {
            R.MinTotal = R.MaxTotal = 0;
            for (int c = 0; c < ColumnCount; ++c) {
                if (ColumnShares[c] > 0)
                    R.Min[c] = R.Max[c] = MulDiv(W, ColumnShares[c], 1000);
                R.MinTotal += R.Min[c];
                R.MaxTotal += R.Max[c];
            }
            return false;
        }
        // Scales the kept shares into the room the other minimums leave. For example, with W 500,
        // other minimums of 200 and kept widths of 400, each share is multiplied by 300/400.
        for (int c = 0; c < ColumnCount; ++c)
            if (ColumnShares[c] > 0)
                ColumnShares[c] = std::max(0, MulDiv(ColumnShares[c], int(W - othersMin), int(keptWidths)));
    }
    return false;
}

// When the maximums exceed W and the columns have some range, each column gets its minimum plus
// its range's part of W minus the minimums. Minimums 40 and 60, maximums 140 and 60, and W 150
// give 90 and 60. Otherwise every column takes its maximum.
void ThtmlTable::fitWidths(const ColumnRange& R, int W)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (R.MaxTotal > W && R.MaxTotal != R.MinTotal)
            ColumnWidths[c] = R.Min[c] + MulDiv(R.Max[c] - R.Min[c], W - int(R.MinTotal), int(R.MaxTotal - R.MinTotal));
        else
            ColumnWidths[c] = R.Max[c];
    }
}

// Without a table width, pixel cells select the pixel method. Otherwise the percent method
// converts pixel cell widths only against a pixel table WIDTH. One more CellSpacing is added for
// the grid's far edge, since each cell's range carries one spacing.
void ThtmlTable::MeasureWidths(int& Min, int& Max)
{
    Initialize();
    ColumnRange R;
    if (usesPixelMethod())
        pixelMethod(R);
    else
        percentMethod(R, WidthIsPercent ? 0 : std::max(0, RequestedWidth));
    long long mn = R.MinTotal + CellSpacing;
    long long mx = R.MaxTotal + CellSpacing;
    if (!WidthIsPercent && RequestedWidth > 0) {
        mn = std::max<long long>(mn, RequestedWidth);
        mx = std::max<long long>(mx, RequestedWidth);
    }
    int capMin = 0, capMax = 0;
    // The caption's narrowest width is kept in CaptionMinWidth and widens both results. Caption is
    // dereferenced here without the check that hasCaption makes.
    Caption->Cell->MeasureWidths(capMin, capMax);
    CaptionMinWidth = pixels(capMin);
    Min = clampRow(std::max<long long>(mn, CaptionMinWidth));
    Max = clampRow(std::max<long long>(mx, CaptionMinWidth));
}

} // namespace html
