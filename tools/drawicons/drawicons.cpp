// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-drawicons: draws the toolbar pictures and the application icon.
//
// Usage: orva-drawicons [output-directory]
//
// Writes png/{disconnect,connect,test,save,run}.png (16 x 16 RGBA), the same
// pictures as png/<name>@2x.png (32 x 32) for screens of twice the density, and
// ico/app.ico (eight sizes, 128 down to 16 px) below the output directory,
// which defaults to the resources folder of the source tree. Every size of
// the icon is drawn from the shapes themselves rather than scaled from one
// bitmap, so the small ones keep sharp edges.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRadialGradient>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QtGlobal>

#include "iconfile.h"

#include <cmath>
#include <cstdio>

#ifndef ORVA_DRAWICONS_DEFAULT_DIR
#define ORVA_DRAWICONS_DEFAULT_DIR "resources"
#endif

namespace {

// One palette for every picture so the toolbar looks like a set.
const QColor kOutline(0x26, 0x30, 0x3b);
const QColor kMetalHi(0xf2, 0xf4, 0xf6);
const QColor kMetal(0xc4, 0xcb, 0xd3);
const QColor kMetalLo(0x8a, 0x95, 0xa2);
const QColor kMetalDark(0x5f, 0x6a, 0x77);
const QColor kBlueHi(0x74, 0xb6, 0xf4);
const QColor kBlue(0x2f, 0x7f, 0xd6);
const QColor kBlueLo(0x1a, 0x55, 0x9c);
const QColor kGreen(0x3c, 0xb8, 0x4e);
const QColor kGreenLo(0x1f, 0x7d, 0x31);
const QColor kOrangeHi(0xff, 0xb9, 0x5c);
const QColor kOrange(0xf0, 0x86, 0x26);
const QColor kOrangeLo(0xb8, 0x56, 0x10);
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kPaper(0xf7, 0xf9, 0xfb);

QImage newCanvas(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void setupPainter(QPainter &p, int scale = 1)
{
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPen outlinePen(qreal width = 1.0, const QColor &c = kOutline)
{
    QPen pen(c, width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

QLinearGradient vGradient(qreal y0, qreal y1, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0.0, top);
    g.setColorAt(1.0, bottom);
    return g;
}

QLinearGradient hGradient(qreal x0, qreal x1, const QColor &left, const QColor &right)
{
    QLinearGradient g(x0, 0, x1, 0);
    g.setColorAt(0.0, left);
    g.setColorAt(1.0, right);
    return g;
}

// Boolean operations on painter paths turn curves into straight segments
// with a fixed tolerance in path units, which is coarse for shapes only a
// few pixels across. Working at 64 times the size keeps circles round.
QPainterPath pathOp(const QPainterPath &a, const QPainterPath &b, bool unite)
{
    const QTransform up = QTransform::fromScale(64, 64);
    const QTransform down = QTransform::fromScale(1.0 / 64, 1.0 / 64);
    const QPainterPath ua = up.map(a);
    const QPainterPath ub = up.map(b);
    return down.map(unite ? ua.united(ub) : ua.subtracted(ub));
}

QPainterPath united(const QPainterPath &a, const QPainterPath &b)
{
    return pathOp(a, b, true);
}

QPainterPath subtracted(const QPainterPath &a, const QPainterPath &b)
{
    return pathOp(a, b, false);
}

// ---------------------------------------------------------------- plug parts
//
// Both plug pictures share these parts so that "connect" and "disconnect"
// show the same plug, once pulled apart and once pushed home. Everything
// lies on the centre line between pixel rows 7 and 8; the x arguments are
// pixel columns.

void drawCable(QPainter &p, int x0, int x1)
{
    // Two pixel rows, 7 and 8, dark like the outlines.
    p.fillRect(QRect(x0, 7, x1 - x0, 2), kOutline);
}

// The plug takes columns x .. x + 5: a narrow sleeve where the cable enters
// (x .. x + 2) and the wider body (x + 2 .. x + 5). With pins, they stick out
// into columns x + 6 and x + 7.
void drawPlug(QPainter &p, int x, bool pins)
{
    if (pins) {
        p.fillRect(QRect(x + 6, 6, 2, 1), kMetalLo);
        p.fillRect(QRect(x + 6, 9, 2, 1), kMetalLo);
    }
    p.setPen(outlinePen());
    p.setBrush(vGradient(5, 11, kBlueHi, kBlueLo));
    p.drawRect(QRectF(x + 0.5, 5.5, 2, 5));
    p.setBrush(vGradient(3, 13, kBlueHi, kBlueLo));
    p.drawRect(QRectF(x + 2.5, 3.5, 3, 9));
}

// The socket takes columns x .. x + 4 and is two rows taller than the plug.
// With holes, the face towards the plug shows where the pins go.
void drawSocket(QPainter &p, int x, bool holes)
{
    p.setPen(outlinePen());
    p.setBrush(vGradient(2, 14, kMetalHi, kMetalLo));
    p.drawRect(QRectF(x + 0.5, 2.5, 4, 11));
    if (holes) {
        p.fillRect(QRect(x + 1, 6, 1, 1), kOutline);
        p.fillRect(QRect(x + 1, 9, 1, 1), kOutline);
    }
}

// Drawn on a 16 x 16 grid; `scale` 2 gives the picture for 2x screens.
QImage drawDisconnect(int scale)
{
    QImage img = newCanvas(16 * scale);
    QPainter p(&img);
    setupPainter(p, scale);
    // plug 0..5 | pins 6..7 | gap 8..9 | socket 10..14 | cable 15
    drawPlug(p, 0, true);
    drawCable(p, 14, 16);
    drawSocket(p, 10, true);
    return img;
}

void drawTick(QPainter &p, const QPointF &a, const QPointF &b, const QPointF &c)
{
    QPainterPath tick;
    tick.moveTo(a);
    tick.lineTo(b);
    tick.lineTo(c);
    p.setBrush(Qt::NoBrush);
    const struct
    {
        QColor colour;
        qreal width;
    } strokes[] = { { kWhite, 3.8 }, { kGreenLo, 2.6 }, { kGreen, 1.2 } };
    for (const auto &st : strokes) {
        QPen pen(st.colour, st.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.drawPath(tick);
    }
}

QImage drawConnect(int scale)
{
    QImage img = newCanvas(16 * scale);
    QPainter p(&img);
    setupPainter(p, scale);
    // plug 0..5 | socket 5..9, the pins inside it | cable 10..15
    drawCable(p, 9, 16);
    drawSocket(p, 5, false);
    drawPlug(p, 0, false);
    drawTick(p, QPointF(9.4, 12.0), QPointF(11.3, 13.9), QPointF(14.7, 10.2));
    return img;
}

// ------------------------------------------------------------------- the eye

QImage drawEye(int scale)
{
    QImage img = newCanvas(16 * scale);
    QPainter p(&img);
    setupPainter(p, scale);

    QPainterPath eye;
    eye.moveTo(0.5, 8.0);
    eye.cubicTo(3.5, 2.5, 12.5, 2.5, 15.5, 8.0);
    eye.cubicTo(12.5, 13.5, 3.5, 13.5, 0.5, 8.0);
    eye.closeSubpath();

    p.setPen(Qt::NoPen);
    p.setBrush(vGradient(3, 13, kWhite, QColor(0xdc, 0xe4, 0xec)));
    p.drawPath(eye);

    p.save();
    p.setClipPath(eye);
    QRadialGradient iris(QPointF(8, 8), 3.6, QPointF(7.2, 7.0));
    iris.setColorAt(0.0, kBlueHi);
    iris.setColorAt(0.7, kBlue);
    iris.setColorAt(1.0, kBlueLo);
    p.setBrush(iris);
    p.setPen(QPen(kBlueLo, 0.8));
    p.drawEllipse(QPointF(8, 8), 3.4, 3.4);
    p.setPen(Qt::NoPen);
    p.setBrush(kOutline);
    p.drawEllipse(QPointF(8, 8), 1.55, 1.55);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(9.3, 6.7), 0.9, 0.9);
    p.restore();

    QPen lid = outlinePen(1.1);
    lid.setJoinStyle(Qt::RoundJoin);
    p.setPen(lid);
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    return img;
}

// ---------------------------------------------------------------- the floppy

QImage drawFloppy(int scale)
{
    QImage img = newCanvas(16 * scale);
    QPainter p(&img);
    setupPainter(p, scale);

    // Case with the cut-off corner at the top right.
    QPainterPath disk;
    disk.moveTo(1.5, 2.5);
    disk.quadTo(1.5, 1.5, 2.5, 1.5);
    disk.lineTo(12.5, 1.5);
    disk.lineTo(14.5, 3.5);
    disk.lineTo(14.5, 13.5);
    disk.quadTo(14.5, 14.5, 13.5, 14.5);
    disk.lineTo(2.5, 14.5);
    disk.quadTo(1.5, 14.5, 1.5, 13.5);
    disk.closeSubpath();
    p.setPen(outlinePen());
    p.setBrush(vGradient(1.5, 14.5, kBlue, kBlueLo));
    p.drawPath(disk);

    // Metal shutter with its window.
    p.setPen(outlinePen());
    p.setBrush(hGradient(4.5, 11.5, kMetalHi, kMetal));
    p.drawRect(QRectF(4.5, 1.5, 7, 4));
    p.fillRect(QRect(9, 2, 1, 3), kMetalDark);

    // Paper label.
    p.setPen(outlinePen());
    p.setBrush(kPaper);
    p.drawRect(QRectF(3.5, 8.5, 9, 6));
    p.fillRect(QRect(5, 10, 6, 1), QColor(0xa9, 0xb4, 0xc0));
    p.fillRect(QRect(5, 12, 6, 1), QColor(0xa9, 0xb4, 0xc0));
    return img;
}

// ------------------------------------------------------------------ the cog

QPainterPath cogPath(const QPointF &c, qreal rim, qreal tip, qreal toothWidth, int teeth,
                     qreal startDeg)
{
    QPainterPath wheel;
    wheel.addEllipse(c, rim, rim);
    for (int i = 0; i < teeth; ++i) {
        QPainterPath tooth;
        tooth.addRect(QRectF(0, -toothWidth / 2, tip, toothWidth));
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(startDeg + i * 360.0 / teeth);
        wheel = united(wheel, t.map(tooth));
    }
    return wheel;
}

QImage drawCog(int scale)
{
    QImage img = newCanvas(16 * scale);
    QPainter p(&img);
    setupPainter(p, scale);

    const QPointF c(8, 8);
    QPainterPath wheel = cogPath(c, 5.3, 7.5, 3.0, 8, 0.0);
    QPainterPath hole;
    hole.addEllipse(c, 2.5, 2.5);

    QLinearGradient metal(2, 2, 14, 14);
    metal.setColorAt(0.0, kMetalHi);
    metal.setColorAt(0.55, kMetal);
    metal.setColorAt(1.0, kMetalLo);
    p.setPen(outlinePen());
    p.setBrush(metal);
    p.drawPath(subtracted(wheel, hole));

    QRadialGradient hub(c, 2.5, QPointF(7.3, 7.3));
    hub.setColorAt(0.0, kBlueHi);
    hub.setColorAt(1.0, kBlue);
    p.setBrush(hub);
    p.setPen(outlinePen(1.0, kBlueLo));
    p.drawEllipse(c, 2.0, 2.0);
    return img;
}

// ------------------------------------------------------- the application icon

// A wrench lying along +x, centred on the origin, jaws at +x.
QPainterPath wrenchPath(qreal len, qreal handleWidth, qreal headRadius)
{
    const qreal headX = len / 2 - headRadius;
    QPainterPath handle;
    handle.addRoundedRect(QRectF(-len / 2, -handleWidth / 2, headX + len / 2, handleWidth),
                          handleWidth / 2, handleWidth / 2);
    QPainterPath head;
    head.addEllipse(QPointF(headX, 0), headRadius, headRadius);
    QPainterPath wrench = united(handle, head);

    // Open jaws: a slot from just before the head's centre out through its end.
    const qreal jaw = headRadius * 0.95;
    QPainterPath slot;
    slot.addRect(QRectF(headX - headRadius * 0.05, -jaw / 2, headRadius * 2, jaw));
    wrench = subtracted(wrench, slot);

    // The hole for hanging it up, at the end of the handle.
    QPainterPath eye;
    eye.addEllipse(QPointF(-len / 2 + handleWidth * 0.75, 0), handleWidth * 0.28,
                   handleWidth * 0.28);
    return subtracted(wrench, eye);
}

struct Screwdriver
{
    QPainterPath handle;
    QPainterPath ferrule;
    QPainterPath blade;
    std::vector<QRectF> grooves;
};

// A screwdriver lying along +x, centred on the origin, tip at +x.
Screwdriver screwdriverPaths(qreal len, qreal handleWidth, qreal shaftWidth)
{
    Screwdriver s;
    const qreal x0 = -len / 2;
    const qreal handleLen = len * 0.42;
    s.handle.addRoundedRect(QRectF(x0, -handleWidth / 2, handleLen, handleWidth), handleWidth * 0.4,
                            handleWidth * 0.4);
    const qreal ferruleLen = len * 0.06;
    const qreal fw = handleWidth * 0.62;
    s.ferrule.addRect(QRectF(x0 + handleLen, -fw / 2, ferruleLen, fw));
    for (int i = 0; i < 3; ++i) {
        const qreal gy = -handleWidth * 0.28 + i * handleWidth * 0.28;
        s.grooves.push_back(QRectF(x0 + handleLen * 0.22, gy - handleWidth * 0.045,
                                   handleLen * 0.62, handleWidth * 0.09));
    }
    const qreal shaftStart = x0 + handleLen + ferruleLen;
    const qreal tipLen = len * 0.12;
    const qreal tipStart = len / 2 - tipLen;
    const qreal tipWidth = shaftWidth * 1.35;
    s.blade.moveTo(shaftStart - 0.5, -shaftWidth / 2);
    s.blade.lineTo(tipStart, -shaftWidth / 2);
    s.blade.lineTo(len / 2 - tipLen * 0.35, -tipWidth / 2);
    s.blade.lineTo(len / 2, -tipWidth / 2);
    s.blade.lineTo(len / 2, tipWidth / 2);
    s.blade.lineTo(len / 2 - tipLen * 0.35, tipWidth / 2);
    s.blade.lineTo(tipStart, shaftWidth / 2);
    s.blade.lineTo(shaftStart - 0.5, shaftWidth / 2);
    s.blade.closeSubpath();
    return s;
}

// The crossed tools for 48 px and up: smooth shapes with an outline.
void drawToolsSmooth(QPainter &p, const QRect &screen, int size)
{
    const qreal s = size;
    const QPointF centre(screen.left() + screen.width() / 2.0,
                         screen.top() + screen.height() / 2.0);
    const qreal room = qMin(screen.width(), screen.height());
    const qreal len = room * 1.2;
    const qreal toolEdge = qMax(1.0, s / 64.0);

    // Screwdriver: tip to the upper left, handle to the lower right.
    {
        const qreal handleW = len * 0.2;
        const qreal shaftW = len * 0.075;
        const Screwdriver sd = screwdriverPaths(len, handleW, shaftW);
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(-135.0);
        p.save();
        p.setTransform(t, true);
        p.setPen(outlinePen(toolEdge));
        p.setBrush(vGradient(-shaftW, shaftW, kMetalHi, kMetalLo));
        p.drawPath(sd.blade);
        p.setBrush(vGradient(-handleW / 2, handleW / 2, kMetalHi, kMetalDark));
        p.drawPath(sd.ferrule);
        p.setBrush(vGradient(-handleW / 2, handleW / 2, kOrangeHi, kOrangeLo));
        p.drawPath(sd.handle);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kOrangeLo.red(), kOrangeLo.green(), kOrangeLo.blue(), 190));
        for (const QRectF &g : sd.grooves)
            p.drawRoundedRect(g, g.height() / 2, g.height() / 2);
        p.restore();
    }

    // Wrench: jaws to the upper right, on top of the screwdriver.
    {
        const qreal handleW = len * 0.13;
        const qreal headR = len * 0.17;
        const QPainterPath w = wrenchPath(len, handleW, headR);
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(-45.0);
        p.save();
        p.setTransform(t, true);
        QPen pen = outlinePen(toolEdge);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(vGradient(-headR, headR, kMetalHi, kMetal));
        p.drawPath(w);
        p.restore();
    }
}

// The crossed tools for 32 px and below. Smoothed 45 degree edges only blur
// at these sizes, so the shapes are filled without antialiasing: a pixel is set
// when its centre lies inside. The tools' axes run through pixel centres, a
// step along them is one pixel diagonally, and every width is chosen to fall
// between two rows of pixel centres so that each edge is a clean staircase.
void drawToolsPixelated(QPainter &p, const QRect &screen)
{
    const qreal step = std::sqrt(2.0);
    const qreal band = step / 2; // distance between neighbouring rows of centres
    const int room = qMin(screen.width(), screen.height());
    const int n = room % 2 ? room : room - 1; // odd, so there is a centre pixel
    const int half = n / 2;
    const bool roomy = half >= 6; // 24 and 32 px
    // Whole pixels first: the centre must fall on a pixel's middle.
    const int left = screen.left() + (screen.width() - n) / 2;
    const int top = screen.top() + (screen.height() - n) / 2;
    const QPointF centre(left + half + 0.5, top + half + 0.5);
    const qreal end = half * step + 0.2; // just past the last pixel on the axis

    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);

    // Screwdriver, tip to the upper left: a shaft one pixel thick and a
    // handle three rows of pixels thick, five when there is room.
    {
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(-135.0);
        p.setTransform(t, true);
        const qreal handleStart = (roomy ? 2.1 : 1.6) * step;
        QPainterPath shaft;
        shaft.addRect(QRectF(-handleStart, -0.3, end + handleStart, 0.6));
        p.setBrush(kMetal);
        p.drawPath(shaft);
        const qreal hw = (roomy ? 2 : 1) * band + 0.2;
        p.setBrush(kOrange);
        p.drawRect(QRectF(-end, -hw, end - handleStart, 2 * hw));
        // The rows on the lower left are in shadow.
        p.setBrush(kOrangeLo);
        p.drawRect(QRectF(-end, -hw, end - handleStart, hw - 0.3));
        p.setTransform(QTransform());
    }

    // Wrench, jaws to the upper right, lying over the screwdriver.
    {
        QTransform t;
        t.translate(centre.x(), centre.y());
        t.rotate(-45.0);
        p.setTransform(t, true);
        // Head: a disc whose centre is a pixel centre, reaching the corner of
        // the square; radii fall between the distances of pixel centres.
        const qreal headR = half >= 8 ? 4.18 : roomy ? 3.65 : 2.4;
        const qreal headX = (half - int(headR)) * step;
        QPainterPath w;
        if (roomy)
            w.addRect(QRectF(-end, -band - 0.2, end + headX, 2 * band + 0.4));
        else
            w.addRect(QRectF(-end, -0.2, end + headX, band + 0.4));
        QPainterPath head;
        head.addEllipse(QPointF(headX, 0), headR, headR);
        w = united(w, head);
        QPainterPath slot;
        const qreal slotHalf = roomy ? 2 * band + 0.2 : band + 0.2;
        slot.addRect(QRectF(headX + 0.3, -slotHalf, 2 * headR, 2 * slotHalf));
        w = subtracted(w, slot);
        p.setBrush(kMetalHi);
        p.drawPath(w);
        p.setTransform(QTransform());
    }
    p.restore();
}

// Draws the application icon at one size. Coordinates are worked out per
// size and rounded to whole pixels where an edge runs straight, so that the
// monitor keeps sharp edges even at 16 px.
QImage drawAppIcon(int size)
{
    QImage img = newCanvas(size);
    QPainter p(&img);
    setupPainter(p);
    const qreal s = size;
    const bool small = size <= 24;
    const bool pixelTools = size <= 32;
    const bool large = size >= 48;

    // Outline widths in whole pixels.
    const int edge = size >= 96 ? 2 : 1;

    // ---- monitor case
    // At 16 px every row counts: the screen gets eleven rows, the stand two.
    const int monTop = size <= 16 ? 0 : qRound(s * 0.06);
    const int monBottom = size <= 16 ? 13 : qRound(s * 0.76);
    const QRect mon(0, monTop, size, monBottom - monTop);
    const int bezel = qMax(1, qRound(s * 0.055));
    const int chin = small ? bezel : bezel + qRound(s * 0.03);
    const QRect screen(mon.left() + bezel, mon.top() + bezel, mon.width() - 2 * bezel,
                       mon.height() - bezel - chin);

    // ---- stand: neck and foot, centred, widths with the parity of the size
    const int neckW = qMax(2, 2 * qRound(s * 0.09));
    const int footW = 2 * qRound(s * 0.3);
    const int footTop = size - qMax(2, qRound(s * 0.09));
    const QRect neck((size - neckW) / 2, monBottom - 1, neckW, footTop - monBottom + 1);
    const QRect foot((size - footW) / 2, footTop, footW, size - footTop);

    if (small) {
        p.fillRect(neck, kMetalLo);
        p.fillRect(foot, kMetalDark);
    } else {
        const qreal h = edge / 2.0;
        p.setPen(outlinePen(edge));
        p.setBrush(hGradient(neck.left(), neck.right(), kMetalLo, kMetal));
        p.drawRect(QRectF(neck).adjusted(h, h - edge, -h, -h));
        QPainterPath footPath;
        const QRectF fr = QRectF(foot).adjusted(h, h, -h, -h);
        const qreal r = fr.height() * 0.5;
        footPath.moveTo(fr.left() + r, fr.top());
        footPath.lineTo(fr.right() - r, fr.top());
        footPath.quadTo(fr.right(), fr.top(), fr.right(), fr.bottom());
        footPath.lineTo(fr.left(), fr.bottom());
        footPath.quadTo(fr.left(), fr.top(), fr.left() + r, fr.top());
        footPath.closeSubpath();
        p.setBrush(vGradient(fr.top(), fr.bottom(), kMetal, kMetalLo));
        p.drawPath(footPath);
    }

    {
        const qreal h = edge / 2.0;
        const QRectF caseRect = QRectF(mon).adjusted(h, h, -h, -h);
        const qreal radius = small ? 1.0 : s * 0.05;
        p.setPen(outlinePen(edge, QColor(0x16, 0x1c, 0x23)));
        p.setBrush(vGradient(caseRect.top(), caseRect.bottom(), QColor(0x55, 0x61, 0x6f),
                             QColor(0x2c, 0x35, 0x40)));
        p.drawRoundedRect(caseRect, radius, radius);
        if (large) {
            // Power light on the chin.
            const qreal d = qMax(2.0, s * 0.025);
            p.setPen(Qt::NoPen);
            p.setBrush(kGreen);
            p.drawEllipse(QPointF(s - bezel - d * 2, mon.bottom() + 1 - chin / 2.0), d / 2, d / 2);
        }
    }

    // ---- screen
    p.setPen(Qt::NoPen);
    QLinearGradient glass(screen.left(), screen.top(), screen.right(), screen.bottom() + 1);
    // The small sizes get a darker screen, for contrast with the tools.
    glass.setColorAt(0.0, pixelTools ? kBlue : kBlueHi);
    glass.setColorAt(pixelTools ? 0.0 : 0.45, kBlue);
    glass.setColorAt(1.0, kBlueLo);
    p.setBrush(glass);
    p.drawRect(screen);
    if (!pixelTools) {
        // A soft reflection across the upper left of the glass.
        p.save();
        p.setClipRect(screen);
        QPainterPath shine;
        shine.moveTo(screen.left(), screen.top());
        shine.lineTo(screen.left() + screen.width() * 0.62, screen.top());
        shine.lineTo(screen.left(), screen.top() + screen.height() * 0.78);
        shine.closeSubpath();
        p.setBrush(QColor(255, 255, 255, 38));
        p.drawPath(shine);
        p.restore();
    }

    // ---- the tools, crossed in the middle of the screen
    p.save();
    p.setClipRect(screen);
    if (pixelTools)
        drawToolsPixelated(p, screen);
    else
        drawToolsSmooth(p, screen, size);
    p.restore();
    return img;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 || (args.size() == 2 && args.at(1).startsWith(QLatin1Char('-')))) {
        std::fprintf(stderr, "usage: orva-drawicons [output-directory]\n");
        return 2;
    }
    const QDir dir(args.size() == 2 ? args.at(1) : QString::fromUtf8(ORVA_DRAWICONS_DEFAULT_DIR));

    QList<QImage> appIcon;
    for (int size : { 128, 96, 72, 64, 48, 32, 24, 16 })
        appIcon.append(drawAppIcon(size));

    const struct
    {
        QImage (*draw)(int scale);
        const char *name;
    } pngs[] = {
        { drawDisconnect, "disconnect" }, { drawConnect, "connect" }, { drawEye, "test" },
        { drawFloppy, "save" },           { drawCog, "run" },
    };

    bool ok = true;
    QString error;
    for (const auto &png : pngs) {
        // The toolkit picks name@2x.png beside name.png on a screen of twice the density.
        for (const int scale : { 1, 2 }) {
            const QString path = QStringLiteral("png/%1%2.png")
                                         .arg(QLatin1String(png.name),
                                              scale == 1 ? QString() : QStringLiteral("@2x"));
            if (!IconFile::writePng(png.draw(scale), dir.filePath(path), &error)) {
                std::fprintf(stderr, "orva-drawicons: %s\n", qPrintable(error));
                ok = false;
            }
        }
    }
    if (!IconFile::writeIco(appIcon, dir.filePath(QStringLiteral("ico/app.ico")), &error)) {
        std::fprintf(stderr, "orva-drawicons: %s\n", qPrintable(error));
        ok = false;
    }
    if (ok)
        std::printf("orva-drawicons: wrote pictures to %s\n", qPrintable(dir.absolutePath()));
    return ok ? 0 : 1;
}
