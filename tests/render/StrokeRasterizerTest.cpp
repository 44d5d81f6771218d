/*
 * Checks the stroke rasteriser by measured sums on simple shapes, against a brute-force distance
 * calculation, and through the canvas against QPainter's own stroke; the last test compares the
 * run helpers for 64-bit words with a bit-by-bit scan. Tests on the rasteriser follow one cycle:
 * rasterize() a path onto a grid, read the coverage back through at() or forEachSpan(), and
 * clear() before the same object takes the next path. Coverage is a fraction with 1 for a full
 * pixel, so sums of cells are widths or areas in pixels and can be held against plain geometry.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "render/QPainterCanvas.h"
#include "render/StrokeRasterizer.h"
#include "render/TileRuns.h"

using namespace umbrascope;

using umbrascope::engine::CanvasPath;
using umbrascope::render::QPainterCanvas;
using umbrascope::render::StrokeRasterizer;
using umbrascope::render::forEachRun;
using umbrascope::render::setRun;

namespace {

// The x passed in is a path coordinate, while at() counts columns from the grid's left edge, hence
// the x0() offset. Down a column that crosses a horizontal line, the sum is the stroke's width.
double columnSum(const StrokeRasterizer& r, int x) {
    double sum = 0;
    for (int y = 0; y < r.height(); ++y) sum += r.at(x - r.x0(), y);
    return sum;
}

// The sum over the whole grid is the painted area in pixels.
double total(const StrokeRasterizer& r) {
    double sum = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) sum += r.at(x, y);
    return sum;
}

// The samples serve as control points and the curve runs through the midpoints between them, so it
// lies a hair inside the true circle: for radius 60 the midpoints are at 60 * cos(pi / 160), about
// 59.99.
CanvasPath circle(double cx, double cy, double radius) {
    CanvasPath p;
    constexpr int n = 160;
    const auto at = [&](int k) {
        const double t = 2 * std::numbers::pi * k / n;
        return std::pair{cx + radius * std::cos(t), cy + radius * std::sin(t)};
    };
    // The frame's construction: midpoints joined by quadratics through the samples.
    const auto mid = [&](int a, int b) {
        return std::pair{(at(a).first + at(b).first) / 2, (at(a).second + at(b).second) / 2};
    };
    p.moveTo(mid(n - 1, 0).first, mid(n - 1, 0).second);
    // For l = n the end index wraps to 0, so the last curve ends on mid(n - 1, 0), the point
    // moveTo started from, and close() has no gap to bridge.
    for (int l = 1; l <= n; ++l) p.quadTo(at(l - 1).first, at(l - 1).second, mid(l - 1, l % n).first, mid(l - 1, l % n).second);
    p.close();
    return p;
}

}  // namespace

// Width 2.7 at y 20.3 shows the sum at work: rows 18 to 21 have their centres 1.8, 0.8, 0.2 and
// 1.2 from the line and take 0.05, 1, 1 and 0.65, which is 2.7 together. Column 30 is 25 pixels
// from either end, out of the caps' reach.
TEST(StrokeRasterizer, CoverageAcrossALineIsItsWidthAndSitsOnIt) {
    for (double width : {0.5, 1.0, 1.5, 2.7, 4.0})
        for (double y : {20.0, 20.5, 20.3}) {
            CanvasPath line;
            line.moveTo(5, y);
            line.quadTo(30, y, 55, y);
            StrokeRasterizer r;
            r.rasterize(line, 1, 0, 0, width, 0, 0, 60, 40);
            // Each cell rounds to 1/32767.
            EXPECT_NEAR(columnSum(r, 30), width, 1e-4) << width << " at " << y;
            // The centroid of the column, each row weighted by its coverage at its centre.
            // Dividing by width stands in for dividing by the sum, which was just checked to be
            // equal. Capping cells at 1 pulls the centroid slightly off: 20.33 for width 2.7 at
            // 20.3, hence the tolerance of 0.1.
            double centre = 0;
            for (int row = 0; row < 40; ++row) centre += (row + 0.5) * r.at(30, row);
            EXPECT_NEAR(centre / width, y, 0.1) << width << " at " << y;
            for (int row = 0; row < 40; ++row) EXPECT_LE(r.at(30, row), 1.0f);
        }
}

TEST(StrokeRasterizer, RingAreaMatchesItsLengthTimesWidthAndCapsAreRound) {
    const CanvasPath ring = circle(100, 100, 60);
    StrokeRasterizer r;
    r.rasterize(ring, 1, 0, 0, 2.5, 0, 0, 200, 200);
    EXPECT_NEAR(total(r), 2 * std::numbers::pi * 60 * 2.5, 0.01 * 2 * std::numbers::pi * 60 * 2.5);
    r.clear();
    EXPECT_EQ(total(r), 0);

    // A scaled, shifted copy lands scaled and shifted.
    r.rasterize(ring, 0.5, 10, 20, 2.5, 0, 0, 200, 200);
    // The scale applies to the path and not to the width: a stroke shrunk to 1.25 would give this
    // pixel only about 0.6, as its centre is half a pixel off the line.
    EXPECT_GT(r.at(10 + 50 + 30, 70), 0.9f);  // rightmost point (100 + 60) / 2 + offset
    r.clear();

    // A single point paints a round dot of the stroke's width.
    CanvasPath dot;
    dot.moveTo(50.5, 50.5);
    dot.quadTo(50.5, 50.5, 50.5, 50.5);
    r.rasterize(dot, 1, 0, 0, 6, 0, 0, 100, 100);
    EXPECT_NEAR(total(r), std::numbers::pi * 9, 0.05 * std::numbers::pi * 9);
    // Pixel 50 has its centre at 50.5, right on the dot. Pixel 55 is 5 away, beyond the radius of
    // 3 plus the half-pixel ramp.
    EXPECT_EQ(r.at(50, 50), 1.0f);
    EXPECT_EQ(r.at(55, 50), 0.0f);
    EXPECT_EQ(r.at(46, 46), 0.0f);  // a square cap would cover this corner
}

TEST(StrokeRasterizer, EveryPixelTakesItsDistanceToTheNearestSegment) {
    // Polylines (quadratics with the control point midway are straight) against a brute-force
    // reference: coverage from the distance to the nearest segment of the whole path. Joints of
    // every kind: turning back in x or y, near-horizontal and near-vertical runs, segments
    // shorter than the stroke's reach, a hairpin, open ends and a closed loop; a line that
    // starts and ends far beyond the grid, and a grid far from the origin.
    using Pts = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        Pts pts;
        bool closed;
        double width;
        double shift = 0;  // the path and the grid, moved this far right and down
    };
    Pts zigzag, spiral, stairs;
    for (int i = 0; i < 24; ++i) zigzag.push_back({8 + i * 3.3, i % 2 ? 20.4 : 27.9});
    // The radius grows by about 8.5 per turn, so even the widest stroke used here leaves gaps
    // between turns. Closing the path adds a long chord from the outer end back to the inner one.
    for (int i = 0; i < 60; ++i) {
        const double t = i * 0.37, rad = 6 + i * 0.5;
        spiral.push_back({60 + rad * std::cos(t), 45 + rad * std::sin(t)});
    }
    // Each step is a piece 1.24 long followed by one of about 4.4. At width 3 the stroke reaches 2
    // pixels, so the short piece lies wholly within reach of its neighbours.
    for (int i = 0; i < 16; ++i) {
        stairs.push_back({10 + i * 5.0, 70 - i * 2.5});
        stairs.push_back({10 + i * 5.0 + 1.2, 70 - i * 2.5 - 0.3});
    }
    const std::vector<Case> cases{
        {"zigzag", zigzag, false, 3.4},
        {"zigzag closed", zigzag, true, 2.7},
        {"spiral", spiral, false, 4.0},
        {"spiral closed", spiral, true, 1.9},
        {"stairs", stairs, false, 3.0},
        {"hairpin", {{20, 20}, {90, 21}, {20, 22.5}, {88, 60}}, false, 3.4},
        {"vertical wiggle", {{50, 5}, {50.4, 30}, {49.7, 31}, {50.2, 80}, {50, 90}}, true, 2.4},
        {"thin", zigzag, true, 0.6},
        {"long line through the grid", {{-4000, -2950}, {4200, 3150}}, false, 3.0},
        {"spiral far from the origin", spiral, true, 2.2, 15000},
    };
    // One rasteriser for every case, each on a grid of its own, as a canvas reuses it.
    StrokeRasterizer r;
    int grid = 0;
    for (const auto& c : cases) {
        CanvasPath path;
        path.moveTo(c.pts[0].first, c.pts[0].second);
        for (std::size_t i = 1; i < c.pts.size(); ++i) {
            const auto [ax, ay] = c.pts[i - 1];
            const auto [bx, by] = c.pts[i];
            path.quadTo((ax + bx) / 2, (ay + by) / 2, bx, by);
        }
        Pts segs = c.pts;
        // close() draws a segment back to the first point, so the reference needs that segment
        // too.
        if (c.closed) {
            path.close();
            segs.push_back(c.pts[0]);
        }
        // Grids of other sizes and places, so tiles land elsewhere from case to case.
        const int gx = grid % 3 * 5, gy = grid % 2 * 7, gw = 120 + grid % 4 * 9;
        ++grid;
        // Path and grid move by the same amount, and the grid starts gx further left and gy
        // further up. Path point (x, y) before the move is therefore always cell (x + gx, y + gy):
        // with gx 10 and gy 7, the point (0, 0) is cell (10, 7).
        const int shift = static_cast<int>(c.shift);
        r.rasterize(path, 1, c.shift, c.shift, c.width, shift - gx, shift - gy, gw + gx, 100 + gy);
        // From width 1 up, coverage falls from 1 to 0 over one pixel centred on the stroke's edge:
        // width 3.4 is full up to 1.2 from the line and gone at 2.2. Thinner strokes keep the
        // profile of width 1 and are dimmed instead, so width 0.6 peaks at 0.6.
        const double half = c.width >= 1 ? c.width / 2 + 0.5 : 1, gain = c.width >= 1 ? 1 : c.width;
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                double best = 1e9;
                for (std::size_t i = 1; i < segs.size(); ++i) {
                    const auto [ax, ay] = segs[i - 1];
                    const auto [bx, by] = segs[i];
                    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                    // Clamping t makes the distance past an end the distance to the end point,
                    // which gives round caps and joints. A segment of no length would divide by
                    // zero, so it counts as its start point.
                    const double t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0;
                    best = std::min(best, std::hypot(px - ax - t * dx, py - ay - t * dy));
                }
                const double want = gain * std::clamp(half - best, 0.0, 1.0);
                const float got = r.at(x + gx, y + gy);
                // Every mismatch is counted, but only the first three of a case are printed.
                if (std::abs(got - want) > 1e-4 && ++wrong <= 3)
                    ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << got << " instead of " << want;
            }
        EXPECT_EQ(wrong, 0) << c.name;
        // The stretches the compositors read hold the same cells, each once, left to right, and
        // the groups they mark as written hold all the coverage.
        double spans = 0, cells = 0;
        int unmarked = 0;
        for (int y = 0; y < r.height(); ++y) {
            int end = 0;
            r.forEachSpan(y, [&](int x, int n, const std::int16_t* v, unsigned groups) {
                // A stretch may not begin before the previous one ended, or cells would be blended
                // twice.
                EXPECT_GE(x, end);
                end = x + n;
                for (int i = 0; i < n; ++i) {
                    // One bit of the mask stands for four cells, so cells 4 to 7 go by bit 1.
                    // Coverage under a clear bit would be lost to a reader that skips by the mask.
                    if ((groups >> (i / 4)) & 1) spans += v[i] / StrokeRasterizer::kOne;
                    else unmarked += v[i] != 0;
                }
            });
            for (int x = 0; x < r.width(); ++x) cells += r.at(x, y);
        }
        EXPECT_NEAR(spans, cells, 1e-3) << c.name;
        EXPECT_EQ(unmarked, 0) << c.name;
        // Without this, a path that missed the grid would pass the two checks above with empty
        // sums.
        EXPECT_GT(cells, 0) << c.name;
        r.clear();
    }
}

TEST(StrokeRasterizer, CanvasStrokeLooksLikeQPaintersOwn) {
    const CanvasPath ring = circle(100, 100, 70);
    QImage ours(200, 200, QImage::Format_RGB32), theirs(200, 200, QImage::Format_RGB32);
    ours.fill(Qt::black);
    theirs.fill(Qt::black);
    {
        QPainterCanvas canvas(ours);
        canvas.setRoundJoinsAndCaps();
        canvas.setStrokeColor({1, 0.5, 0, 0.9});
        canvas.setLineWidth(2.4);
        canvas.strokePath(ring);
    }
    {
        QPainter p(&theirs);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addEllipse(QPointF(100, 100), 70, 70);
        QPen pen(QColor::fromRgbF(1, 0.5f, 0, 0.9f), 2.4);
        p.setPen(pen);
        p.drawPath(path);
    }
    long sumOurs = 0, sumTheirs = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            sumOurs += qRed(ours.pixel(x, y));
            sumTheirs += qRed(theirs.pixel(x, y));
            // The two antialiasers may differ a good deal on single edge pixels, so this bound is
            // loose; the total below is held to 5 %.
            ASSERT_NEAR(qRed(ours.pixel(x, y)), qRed(theirs.pixel(x, y)), 90) << x << "," << y;
        }
    EXPECT_NEAR(static_cast<double>(sumOurs), static_cast<double>(sumTheirs), 0.05 * static_cast<double>(sumTheirs));
    // On the ring: the colour at 90 % over black.
    EXPECT_NEAR(qRed(ours.pixel(170, 100)), 230, 3);
    // Half of 255 at 90 % is 114.75, and full red gives 229.5. The pixel's centre is half a pixel
    // outside the circle, well inside the fully covered middle of a 2.4 stroke.
    EXPECT_NEAR(qGreen(ours.pixel(170, 100)), 115, 3);
}

TEST(StrokeRasterizer, CanvasFollowsThePaintersTransformAndPixelRatio) {
    CanvasPath line;
    line.moveTo(10, 10.5);
    line.quadTo(25, 10.5, 40, 10.5);
    struct Case {
        const char* name;
        qreal ratio;
        QPointF translate;
        QPoint onLine, offLine;  // pixels
    };
    // In the last two rows offLine is the pixel the line would hit if the translation or the ratio
    // were ignored. With ratio 2, the point (25, 10.5) lands on (50, 21).
    const std::vector<Case> cases{
        {"plain", 1, {0, 0}, {25, 10}, {25, 20}},
        {"translated", 1, {5, 30}, {30, 40}, {25, 10}},
        {"pixel ratio 2", 2, {0, 0}, {50, 21}, {25, 10}},
    };
    for (const auto& c : cases) {
        QImage img(120, 120, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        img.setDevicePixelRatio(c.ratio);
        {
            QPainter p(&img);
            p.translate(c.translate);
            QPainterCanvas canvas(p);
            canvas.setRoundJoinsAndCaps();
            canvas.setStrokeColor({1, 1, 1, 1});
            canvas.setLineWidth(2);
            canvas.strokePath(line);
        }
        EXPECT_GT(qRed(img.pixel(c.onLine)), 200) << c.name;
        EXPECT_EQ(qRed(img.pixel(c.offLine)), 0) << c.name;
    }
}

TEST(TileRuns, RunsAcrossWordBoundariesMatchABitByBitScan) {
    struct Case {
        const char* name;
        int count;
        std::vector<std::pair<int, int>> set;  // ranges to set
    };
    const std::vector<Case> cases{
        {"empty", 130, {}},
        {"one bit", 130, {{5, 6}}},
        {"ends on a word's last bit", 130, {{60, 64}}},
        {"ends on a word's last bit, next word set later", 130, {{60, 64}, {70, 72}}},
        {"crosses one boundary", 130, {{60, 70}}},
        {"spans a whole word", 200, {{10, 140}}},
        {"whole words back to back", 192, {{0, 192}}},
        {"stops at the count", 100, {{90, 128}}},
        {"several runs", 130, {{0, 1}, {2, 3}, {63, 65}, {127, 130}}},
    };
    for (const auto& c : cases) {
        // The array is a word longer than the count needs, so bits can be set past the count and
        // the scan has to stop by itself: {90, 128} with count 100 must come out as (90, 100).
        std::vector<std::uint64_t> words(static_cast<std::size_t>((c.count + 63) / 64 + 1), 0);
        for (const auto& [a, b] : c.set) setRun(words.data(), a, b);
        std::vector<std::pair<int, int>> want;
        // The expected runs are half-open and as long as possible: a bit that touches the previous
        // run extends it, so {63, 65} stays one run although its two bits sit in different words.
        for (int t = 0; t < c.count; ++t) {
            if (!((words[static_cast<std::size_t>(t / 64)] >> (t % 64)) & 1u)) continue;
            if (!want.empty() && want.back().second == t)
                ++want.back().second;
            else
                want.emplace_back(t, t + 1);
        }
        std::vector<std::pair<int, int>> got;
        forEachRun(words.data(), c.count, [&](int a, int b) { got.emplace_back(a, b); });
        EXPECT_EQ(got, want) << c.name;
    }
}
