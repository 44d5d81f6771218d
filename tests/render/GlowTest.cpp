#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "render/GlowRenderer.h"
#include "render/QPainterCanvas.h"
#include "render/StrokeRasterizer.h"

using namespace umbrascope;

using umbrascope::engine::CanvasPath;
using umbrascope::render::GlowRenderer;
using umbrascope::render::QPainterCanvas;
using umbrascope::render::F4;
using umbrascope::render::StrokeRasterizer;

namespace {

// Blends every row of a prepared glow into the image, then readies it for the next.
void compositeAll(GlowRenderer& glow, QImage& img, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        glow.compositeRow(reinterpret_cast<std::uint32_t*>(img.scanLine(y)), y);
    glow.finish();
}

// Opacity of a Gaussian-blurred band of width w at distance d from its centre line.
double analytic(double d, double w, double sigma) {
    const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    return phi((d + w / 2) / sigma) - phi((d - w / 2) / sigma);
}

struct Profile {
    std::vector<double> alpha;  // per row, 0–1
    double centre;              // y of the line's centre
};

// The shadow alone of a horizontal line across a transparent image, read down column 200.
Profile shadowProfile(double width, double blur, double centreY, double alpha = 1) {
    QImage img(400, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    CanvasPath line;
    line.moveTo(20, centreY);
    line.quadTo(200, centreY, 380, centreY);
    StrokeRasterizer coverage;
    coverage.rasterize(line, 1, 0, 0, width, 0, 0, 400, 400);
    GlowRenderer glow;
    glow.paint(img, img.rect(), coverage, blur, 1, 1, 1, alpha);
    Profile p{{}, centreY};
    for (int y = 0; y < 400; ++y) p.alpha.push_back(qAlpha(img.pixel(200, y)) / 255.0);
    return p;
}

// A closed loop of gentle curves, about 180 × 120 pixels.
CanvasPath wavyLoop() {
    CanvasPath loop;
    loop.moveTo(60, 100);
    loop.quadTo(60, 30, 150, 40);
    loop.quadTo(250, 50, 240, 110);
    loop.quadTo(230, 170, 150, 150);
    loop.quadTo(70, 130, 60, 100);
    loop.close();
    return loop;
}

}  // namespace

TEST(Glow, MatchesATrueGaussianForThinLines) {
    for (double width : {2.0, 3.0, 4.0})
        for (double blur : {4.0, 7.0, 10.0, 14.0, 20.0, 28.0})
            for (double centre : {200.5, 200.0, 200.25}) {
                const Profile p = shadowProfile(width, blur, centre);
                const double sigma = blur / 2;
                double peak = 0, weighted = 0, total = 0;
                for (int y = 0; y < 400; ++y) {
                    peak = std::max(peak, p.alpha[y]);
                    weighted += p.alpha[y] * (y + 0.5);
                    total += p.alpha[y];
                }
                const double want = analytic(0, width, sigma);
                const std::string what = "width " + std::to_string(width) + " blur " + std::to_string(blur) +
                                         " centre " + std::to_string(centre);
                EXPECT_NEAR(peak, want, 0.05 * want) << what;
                EXPECT_NEAR(weighted / total, centre, 0.5) << what;
                // Total opacity across the line is the line's width, whatever the blur.
                EXPECT_NEAR(total, width, 0.05 * width) << what;
            }
}

TEST(Glow, FaintWideGlowFollowsTheCurveWithinOneLevel) {
    // A box-blur approximation or an 8-bit intermediate would step and miss by several levels.
    for (double blur : {14.0, 28.0}) {
        const Profile p = shadowProfile(2, blur, 200.5);
        for (int y = 150; y < 250; ++y) {
            const double want = analytic(y + 0.5 - 200.5, 2, blur / 2) * 255;
            EXPECT_NEAR(p.alpha[y] * 255, want, 1.0) << "blur " << blur << " row " << y;
        }
    }
}

TEST(Glow, ACoarseGridBlursByTheSigmaAskedFor) {
    // Sharing coverage into grid cells and upsampling each widen the curve (variance f²/6 in
    // device pixels each), so the grid blurs by that much less. The variance across a band of
    // width w blurred by sigma is sigma² + w²/12: without that correction it would exceed
    // this by f²/3.
    const double width = 20;
    // Grids of 4 cells and more, where the widening stands well clear of the kernel's own
    // truncation error.
    for (double blur : {20.0, 28.0, 40.0}) {
        const double sigma = blur / 2;
        const double f = GlowRenderer::downscaleFor(sigma);
        ASSERT_GE(f, 4) << blur;
        const Profile p = shadowProfile(width, blur, 200);
        double total = 0, second = 0;
        for (int y = 0; y < 400; ++y) {
            total += p.alpha[y];
            second += p.alpha[y] * (y + 0.5 - p.centre) * (y + 0.5 - p.centre);
        }
        const double want = sigma * sigma + width * width / 12;
        EXPECT_NEAR(second / total, want, f * f / 3.0 / 3) << "blur " << blur << " grid " << f;
    }
}

TEST(Glow, StaysInsideTheClipAndTouchesNothingFarAway) {
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    CanvasPath line;
    line.moveTo(50, 150);
    line.quadTo(150, 150, 250, 150);
    StrokeRasterizer coverage;
    coverage.rasterize(line, 1, 0, 0, 3, 0, 0, 300, 300);
    GlowRenderer glow;
    glow.paint(img, QRect(0, 0, 300, 140), coverage, 10, 1, 0, 0, 1);
    coverage.clear();
    for (int y = 140; y < 300; ++y) ASSERT_EQ(qAlpha(img.pixel(150, y)), 0) << y;
    EXPECT_GT(qAlpha(img.pixel(150, 139)), 0);
    for (int y = 0; y < 120; ++y) ASSERT_EQ(qAlpha(img.pixel(150, y)), 0) << y;  // beyond 3 sigma
    // Reusing the renderer for a smaller shadow leaves no trace of the first.
    QImage second(300, 300, QImage::Format_ARGB32_Premultiplied);
    second.fill(Qt::transparent);
    CanvasPath dot;
    dot.moveTo(20, 20);
    dot.quadTo(20.5, 20, 21, 20);
    coverage.rasterize(dot, 1, 0, 0, 2, 0, 0, 40, 40);
    glow.paint(second, second.rect(), coverage, 4, 1, 0, 0, 1);
    for (int y = 60; y < 300; y += 7)
        for (int x = 60; x < 300; x += 7) ASSERT_EQ(second.pixel(x, y), 0u) << x << "," << y;
}

TEST(Glow, AShadowCutShortByTheClipLeavesNothingForTheNext) {
    // The blur runs as the composite goes down the rows: a shadow whose clip ends its composite
    // early (or starts it late) must still leave every buffer clean. The same renderer then
    // draws a full shadow, which must match a fresh renderer's pixel for pixel; for each way
    // the mask is made (the device coverage reduced, the stroke laid on the grid, the device
    // grid itself).
    const CanvasPath loop = wavyLoop();
    struct Case {
        const char* name;
        double blur;
        bool onGrid;
    };
    for (const Case& c : {Case{"reduced", 14, false}, Case{"on the grid", 14, true}, Case{"device grid", 3, false}}) {
        const auto draw = [&](GlowRenderer& glow, const QRect& visible, double dx) {
            QImage img(320, 220, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            StrokeRasterizer coverage;
            coverage.rasterize(loop, 1, dx, 0, 2.5, 0, 0, 320, 220);
            const GlowRenderer::Stroke stroke{loop, 1, dx, 0, 2.5};
            const QRect area = glow.prepare(img, visible, coverage, c.blur, 1, 1, 1, 1, c.onGrid ? &stroke : nullptr);
            compositeAll(glow, img, area);
            return img;
        };
        GlowRenderer used, fresh;
        draw(used, QRect(0, 70, 320, 30), 0);
        const QImage again = draw(used, QRect(0, 0, 320, 220), 7.5);
        const QImage want = draw(fresh, QRect(0, 0, 320, 220), 7.5);
        EXPECT_EQ(again, want) << c.name;
        EXPECT_GT(qAlpha(want.pixel(157, 40)), 0) << c.name;
    }
}

TEST(Glow, AbsurdWidthsAndBlursCostNoMoreThanTheWidestBlur) {
    // A stroke a quadrillion pixels wide with a blur of a trillion: drawn as the widest blur,
    // with buffers no larger than a stroke over the whole image needs.
    const auto drawWith = [](double width, double blur) {
        QImage img(200, 150, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainterCanvas canvas(img);
        CanvasPath line;
        line.moveTo(20, 75);
        line.quadTo(100, 20, 180, 75);
        canvas.setRoundJoinsAndCaps();
        canvas.setShadow(0, 0, blur, {1, 1, 1, 1});
        canvas.setLineWidth(width);
        canvas.setStrokeColor({1, 0, 0, 1});
        canvas.strokePath(line);
        return std::pair{canvas.glowRenderer().bufferedCells(),
                         canvas.coverage().bufferedCells() + canvas.blurredCoverage().bufferedCells()};
    };
    // The most a legitimate stroke can hold: one that covers the whole image, with the finest
    // blur grid or the widest reach.
    std::pair<std::size_t, std::size_t> widest{0, 0};
    for (double blur : {0.5, 3.0, GlowRenderer::kMaxBlur}) {
        const auto cells = drawWith(1000, blur);
        widest = {std::max(widest.first, cells.first), std::max(widest.second, cells.second)};
    }
    for (const auto& [width, blur] : std::vector<std::pair<double, double>>{
             {1e15, 1e12}, {1e15, 1e9}, {3, 1e300}, {3, std::numeric_limits<double>::infinity()}, {1e300, 3}}) {
        const auto cells = drawWith(width, blur);
        EXPECT_LE(cells.first, widest.first) << width << " " << blur;
        EXPECT_LE(cells.second, widest.second) << width << " " << blur;
    }
    EXPECT_EQ(GlowRenderer::reachFor(1e300), GlowRenderer::reachFor(GlowRenderer::kMaxBlur));
    EXPECT_EQ(GlowRenderer::reachFor(std::nan("")), GlowRenderer::reachFor(0));
    EXPECT_EQ(GlowRenderer::downscaleFor(1e300), GlowRenderer::downscaleFor(GlowRenderer::kMaxBlur / 2));
}

TEST(Glow, CanvasPaintsTheShadowBeneathTheStrokeOnEveryKindOfTarget) {
    CanvasPath line;
    line.moveTo(40, 100.5);
    line.quadTo(100, 100.5, 160, 100.5);
    const auto paint = [&](QImage& img) {
        QPainterCanvas canvas(img);
        canvas.fillRect(0, 0, 200, 200, {0, 0, 0, 1});
        canvas.setRoundJoinsAndCaps();
        canvas.save();
        canvas.setShadow(0, 0, 12, {0, 1, 0, 0.5});
        canvas.setStrokeColor({1, 0, 0, 0.8});
        canvas.setLineWidth(3);
        canvas.strokePath(line);
        canvas.restore();
    };
    QImage direct(200, 200, QImage::Format_RGB32), layered(200, 200, QImage::Format_ARGB32);
    paint(direct);
    paint(layered);
    // Six pixels off the line only the shadow shows: green at 0.5 × 0.8 of the blurred band.
    const double want = 0.4 * analytic(6, 3, 6) * 255;
    EXPECT_NEAR(qGreen(direct.pixel(100, 106)), want, 1.5);
    EXPECT_EQ(qRed(direct.pixel(100, 106)), 0);
    // On the line the stroke covers its shadow.
    EXPECT_GT(qRed(direct.pixel(100, 100)), 180);
    // The layer path for other formats paints the same shadow (the strokes' antialiasing
    // differs in detail: QPainter's there, the rasteriser's here).
    for (int y = 80; y < 120; ++y)
        for (int x = 20; x < 180; x += 5) {
            if (std::abs(y + 0.5 - 100.5) < 4 && x > 34 && x < 166) continue;
            const QRgb a = direct.pixel(x, y), b = layered.pixel(x, y);
            ASSERT_NEAR(qRed(a), qRed(b), 2) << x << "," << y;
            ASSERT_NEAR(qGreen(a), qGreen(b), 2) << x << "," << y;
        }
    // After restore the shadow is gone.
    QImage after(200, 200, QImage::Format_RGB32);
    {
        QPainterCanvas canvas(after);
        canvas.fillRect(0, 0, 200, 200, {0, 0, 0, 1});
        canvas.save();
        canvas.setShadow(0, 0, 12, {0, 1, 0, 0.5});
        canvas.restore();
        canvas.setStrokeColor({1, 0, 0, 1});
        canvas.setLineWidth(3);
        canvas.strokePath(line);
    }
    EXPECT_EQ(qGreen(after.pixel(100, 106)), 0);
}

TEST(Glow, DeferredStrokesDrawTheSamePixelsAsStrokesDrawnOneByOne) {
    // Crossing strokes, each with a shadow over the ones before it, an offset shadow (drawn at
    // once) and a translucent fill between them (which flushes): deferral must keep every
    // pixel's order of operations.
    const auto ring = [](double cx, double cy, double r) {
        CanvasPath p;
        p.moveTo(cx + r, cy);
        p.quadTo(cx + r, cy + r, cx, cy + r);
        p.quadTo(cx - r, cy + r, cx - r, cy);
        p.quadTo(cx - r, cy - r, cx, cy - r);
        p.quadTo(cx + r, cy - r, cx + r, cy);
        p.close();
        return p;
    };
    const auto draw = [&](QImage& img, bool deferred) {
        QPainter painter(&img);
        // Two bands of the image are to be redrawn; the rest must keep what it had.
        const std::vector<QRect> bands{QRect(0, 20, 240, 64), QRect(32, 96, 160, 96)};
        QRegion clip;
        for (const QRect& r : bands) clip += r;
        painter.setClipRegion(clip);
        QPainterCanvas canvas;
        canvas.begin(painter);
        canvas.setDeferred(deferred);
        if (!deferred || !canvas.deferFill(bands, {0.1, 0.1, 0.2, 1})) canvas.fillRect(0, 0, 240, 200, {0.1, 0.1, 0.2, 1});
        canvas.setRoundJoinsAndCaps();
        const struct {
            double cx, cy, r, width, blur, dx;
            engine::CanvasColor color;
        } strokes[] = {{100, 100, 60, 3, 14, 0, {1, 0.5, 0.2, 0.9}},
                       {120, 90, 50, 2, 6, 0, {0.3, 1, 0.6, 0.7}},
                       {90, 110, 40, 1.5, 0, 0, {1, 1, 1, 1}},
                       {140, 100, 30, 2.5, 8, 4, {0.2, 0.4, 1, 0.8}},
                       {110, 95, 70, 0.7, 20, 0, {1, 0.2, 0.8, 0.6}}};
        int i = 0;
        for (const auto& s : strokes) {
            canvas.save();
            if (s.blur > 0) canvas.setShadow(s.dx, 0, s.blur, s.color);
            canvas.setStrokeColor(s.color);
            canvas.setLineWidth(s.width);
            canvas.strokePath(ring(s.cx, s.cy, s.r));
            canvas.restore();
            if (++i == 2) canvas.fillRect(60, 60, 40, 40, {1, 1, 1, 0.25});
        }
        canvas.setDeferred(false);
    };
    QImage once(240, 200, QImage::Format_RGB32), deferred(240, 200, QImage::Format_RGB32);
    once.fill(Qt::darkRed);
    deferred.fill(Qt::darkRed);
    draw(once, false);
    draw(deferred, true);
    int differing = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 240; ++x) differing += once.pixel(x, y) != deferred.pixel(x, y);
    EXPECT_EQ(differing, 0);
    // Outside the bands nothing was touched.
    EXPECT_EQ(deferred.pixel(230, 150), QColor(Qt::darkRed).rgb());
    EXPECT_NE(deferred.pixel(100, 40), QColor(Qt::darkRed).rgb());
}

TEST(Glow, AStrokeRasterisedOnTheGridGlowsAsItsReducedCoverageDoes) {
    // A wavy loop at several widths and blurs, at full opacity where differences show most:
    // the stroke drawn straight onto the coarse grid against its device coverage reduced.
    const CanvasPath loop = wavyLoop();
    for (double width : {0.7, 2.4, 6.0})
        for (double blur : {8.0, 13.0, 40.0}) {
            ASSERT_GT(GlowRenderer::downscaleFor(blur / 2), 1) << blur;
            const auto draw = [&](bool onGrid) {
                QImage img(320, 220, QImage::Format_ARGB32_Premultiplied);
                img.fill(Qt::transparent);
                const int reach = GlowRenderer::reachFor(blur);
                StrokeRasterizer coverage;
                const auto box = StrokeRasterizer::reach(loop, 1, 0.3, 0.6, width);
                const auto at = [](double x, double y) { return QPoint(static_cast<int>(x), static_cast<int>(y)); };
                const QRect bounds = QRect(at(std::floor(box.minX), std::floor(box.minY)),
                                           at(std::ceil(box.maxX), std::ceil(box.maxY))) &
                                     img.rect().adjusted(-reach, -reach, reach, reach);
                coverage.rasterize(loop, 1, 0.3, 0.6, width, bounds.x(), bounds.y(), bounds.width(), bounds.height());
                GlowRenderer glow;
                const GlowRenderer::Stroke stroke{loop, 1, 0.3, 0.6, width};
                const QRect area = glow.prepare(img, img.rect(), coverage, blur, 1, 1, 1, 1, onGrid ? &stroke : nullptr);
                compositeAll(glow, img, area);
                return img;
            };
            const QImage grid = draw(true), reduced = draw(false);
            int worst = 0;
            double sumGrid = 0, sumReduced = 0;
            for (int y = 0; y < 220; ++y)
                for (int x = 0; x < 320; ++x) {
                    const int a = qAlpha(grid.pixel(x, y)), b = qAlpha(reduced.pixel(x, y));
                    worst = std::max(worst, std::abs(a - b));
                    sumGrid += a;
                    sumReduced += b;
                }
            // Within a few levels at full opacity (a glow is at most half that), with the same mass
            // give or take what flattening the curve on the coarse grid shortens. The cells need not
            // be whole pixels, so a ramp's edge falls anywhere within a pixel.
            EXPECT_LE(worst, 8) << "width " << width << " blur " << blur;
            EXPECT_NEAR(sumGrid / sumReduced, 1.0, 0.02) << "width " << width << " blur " << blur;
        }
}

TEST(Glow, ANarrowBlurRasterisedFromDistancesIsTheBlurredBand) {
    // Across a straight line the blurred band is exact: the band's width (antialiased edges
    // and all) under a Gaussian, at every distance and for widths below a pixel too.
    CanvasPath line;
    line.moveTo(10, 50.3);
    line.quadTo(100, 50.3, 190, 50.3);
    for (double width : {0.6, 2.4, 7.0})
        for (double sigma : {0.0, 0.8, 1.5, 3.0}) {
            StrokeRasterizer blurred;
            blurred.rasterizeBlurred(line, 1, 0, 0, width, sigma, 0, 0, 200, 100);
            const double s = std::sqrt(sigma * sigma + 1.0 / 12), band = std::max(width, 1.0);
            double total = 0;
            for (int y = 0; y < 100; ++y) {
                const double want = std::min(width, 1.0) * analytic(y + 0.5 - 50.3, band, s);
                EXPECT_NEAR(blurred.at(100, y), want, 2e-3) << "width " << width << " sigma " << sigma << " row " << y;
                total += blurred.at(100, y);
            }
            // Pixel samples of a sharp band sum to its width only once it is blurred.
            if (sigma > 0) {
                EXPECT_NEAR(total, width, 0.01 * width) << "width " << width << " sigma " << sigma;
            }
        }
}

TEST(Glow, AFaintBandEndsWhereItCouldNoLongerChangeAPixel) {
    // Drawn at a lower opacity the band reaches less far, yet every pixel it would lift by half
    // a level or more keeps its level.
    CanvasPath line;
    line.moveTo(10, 50.3);
    line.quadTo(100, 50.3, 190, 50.3);
    for (double width : {0.6, 2.4})
        for (double sigma : {1.5, 3.0}) {
            const double s = std::sqrt(sigma * sigma + 1.0 / 12), band = std::max(width, 1.0);
            std::map<double, int> rows;
            for (double opacity : {1.0, 0.4, 0.05}) {
                StrokeRasterizer blurred;
                blurred.rasterizeBlurred(line, 1, 0, 0, width, sigma, 0, 0, 200, 100, opacity);
                for (int y = 0; y < 100; ++y) {
                    const double want = std::min(width, 1.0) * analytic(y + 0.5 - 50.3, band, s) * opacity * 255;
                    const double got = blurred.at(100, y) * opacity * 255;
                    EXPECT_NEAR(got, want, 0.5) << "width " << width << " sigma " << sigma << " opacity " << opacity
                                                << " row " << y;
                    rows[opacity] += got > 0;
                }
            }
            EXPECT_LT(rows[0.05], rows[1.0]) << "width " << width << " sigma " << sigma;
        }
}

TEST(Glow, OneNarrowPassGivesTheStrokeAndItsBlurredBand) {
    // The stroke read from the blurred pass's nearness is the stroke rasterised on its own,
    // within the tenth of a pixel its path may stray; the band is the one rasterizeBlurred gives,
    // whose path strays further (a tenth of its spread).
    const CanvasPath loop = wavyLoop();
    for (double width : {0.6, 1.0, 2.4, 5.0}) {
        const double sigma = 3;  // the band alone could stray 0.3 pixels
        StrokeRasterizer near, stroke, band;
        near.rasterizeNearness(loop, 1, 0, 0, width, sigma, 0, 0, 300, 200);
        stroke.rasterize(loop, 1, 0, 0, width, 0, 0, 300, 200);
        band.rasterizeBlurred(loop, 1, 0, 0, width, sigma, 0, 0, 300, 200);
        double worstStroke = 0, worstBand = 0, covered = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                const F4 cells = F4{} + near.at(x, y) * StrokeRasterizer::kOne;
                worstStroke = std::max(worstStroke, std::abs(double(near.strokeOf(cells)[0]) - stroke.at(x, y)));
                worstBand = std::max(worstBand, std::abs(double(near.glowOf(cells)[0]) - band.at(x, y)));
                covered += near.strokeOf(cells)[0];
            }
        EXPECT_LE(worstStroke, 0.11 * std::min(width, 1.0) + 1e-3) << "width " << width;
        EXPECT_LE(worstBand, 0.05) << "width " << width;
        EXPECT_GT(covered, 400 * width) << "width " << width;
    }
    // On the canvas, a stroke wider than any screen still covers every pixel: its reach is
    // beyond what a nearness in 16 bits can tell apart.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainterCanvas canvas(img);
        canvas.setRoundJoinsAndCaps();
        canvas.setShadow(0, 0, 3, {1, 1, 1, 1});
        canvas.setLineWidth(1e300);
        canvas.setStrokeColor({1, 0, 0, 1});
        canvas.strokePath(loop);
    }
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(img.pixel(x, y), qRgb(255, 0, 0)) << x << " " << y;
}

TEST(Glow, ANarrowGlowOnTheCanvasLooksLikeTheFullResolutionBlur) {
    // Smooth loops as the animation draws them (quadratics through the midpoints of samples),
    // one with bends as tight as seven pixels, their glows blurred too narrowly for a coarser
    // grid: drawn by the canvas from distances against the true blur of their coverage, at full
    // opacity. Inside a bend the true blur gathers a little more of the curve.
    const auto ellipse = [](double rx, double ry) {
        constexpr int n = 24;
        std::vector<std::pair<double, double>> p;
        for (int i = 0; i < n; ++i)
            p.emplace_back(160 + rx * std::cos(2 * M_PI * i / n), 110 + ry * std::sin(2 * M_PI * i / n));
        const auto mid = [&](int a, int b) {
            return std::pair{(p[a].first + p[b].first) / 2, (p[a].second + p[b].second) / 2};
        };
        CanvasPath loop;
        const auto start = mid(n - 1, 0);
        loop.moveTo(start.first, start.second);
        for (int i = 0; i < n; ++i) {
            const auto e = mid(i, (i + 1) % n);
            loop.quadTo(p[i].first, p[i].second, e.first, e.second);
        }
        loop.close();
        return loop;
    };
    for (const auto& [rx, ry] : {std::pair{90.0, 60.0}, std::pair{90.0, 25.0}})
    for (double width : {1.0, 3.0})
        for (double blur : {2.0, 4.0, 6.0}) {
            ASSERT_EQ(GlowRenderer::downscaleFor(blur / 2), 1) << blur;
            const auto strokeOnTop = [&](QImage& img, bool withShadow) {
                QPainterCanvas canvas(img);
                canvas.setRoundJoinsAndCaps();
                if (withShadow) canvas.setShadow(0, 0, blur, {1, 1, 1, 1});
                canvas.setLineWidth(width);
                canvas.setStrokeColor({1, 0, 0, 1});
                canvas.strokePath(ellipse(rx, ry));
            };
            QImage canvasImg(320, 220, QImage::Format_ARGB32_Premultiplied);
            canvasImg.fill(Qt::transparent);
            strokeOnTop(canvasImg, true);
            // The true blur of the stroke's coverage, then the same stroke on top.
            QImage trueImg(320, 220, QImage::Format_ARGB32_Premultiplied);
            trueImg.fill(Qt::transparent);
            StrokeRasterizer coverage;
            const int reach = GlowRenderer::reachFor(blur);
            coverage.rasterize(ellipse(rx, ry), 1, 0, 0, width, -reach, -reach, 320 + 2 * reach, 220 + 2 * reach);
            GlowRenderer glow;
            glow.paint(trueImg, trueImg.rect(), coverage, blur, 1, 1, 1, 1);
            strokeOnTop(trueImg, false);
            int worst = 0;
            for (int y = 0; y < 220; ++y)
                for (int x = 0; x < 320; ++x) {
                    const QRgb a = canvasImg.pixel(x, y), b = trueImg.pixel(x, y);
                    for (const int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                                         static_cast<int>((b >> shift) & 0xff)));
                }
            // Within a few levels at full opacity, most where the bends are tight; a glow is at
            // most half as opaque.
            EXPECT_LE(worst, ry > 50 ? 8 : 18) << "loop " << ry << " width " << width << " blur " << blur;
        }
}
