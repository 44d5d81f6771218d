#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Canvas2D.h"
#include "render/GlowRenderer.h"

namespace umbrascope {

// Canvas2D over QPainter: antialiased strokes, and a hand-made blurred shadow (QPainter has
// none). The shadow is composited straight into the pixels when the painter draws on a
// premultiplied or opaque QImage; on any other device it goes through a layer image.
class QPainterCanvas final : public Canvas2D {
public:
    // Draws with an active painter the caller owns; its transform applies.
    explicit QPainterCanvas(QPainter& painter);
    // Draws on the image, which must outlive the canvas; fastest with
    // Format_ARGB32_Premultiplied or Format_RGB32.
    explicit QPainterCanvas(QImage& image);
    ~QPainterCanvas() override;

    void fillRect(double x, double y, double width, double height, const CanvasColor& color) override;
    void setRoundJoinsAndCaps() override;
    void save() override;
    void restore() override;
    void setShadow(double dx, double dy, double blur, const CanvasColor& color) override;
    void setStrokeColor(const CanvasColor& color) override;
    void setLineWidth(double width) override;
    void strokePath(const CanvasPath& path) override;

    QPainter& painter() { return *painter_; }

private:
    struct Shadow {
        double dx, dy, blur;
        CanvasColor color;
    };
    struct State {
        CanvasColor stroke;
        double width = 1;
        bool round = false;
        std::optional<Shadow> shadow;
    };

    void paintShadow(const Shadow& shadow, double strokeAlpha);

    std::unique_ptr<QPainter> owned_;
    QPainter* painter_;
    State state_;
    std::vector<State> stack_;
    QPainterPath path_;
    QPainterPath devicePath_;
    GlowRenderer glow_;
    QImage layer_;
};

}  // namespace umbrascope
