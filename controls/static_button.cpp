/*
 * Paints a flat button, either in the owner's classic colours or in colours built from the
 * palette. It keeps a hover flag that mouse moves set and that a leave event or a position poll
 * clears. The setters store colours and repaint. paintEvent asks PaintColours on every paint, so a
 * palette change shows on the next paint. The poll timer runs only while hovering: each move
 * restarts it, and it stops once the pointer is found outside.
 */
#include "controls/static_button.h"

#include "controls/flat_drawing.h"
#include "controls/palette_look.h"

#include <QCursor>
#include <QPainter>
#include <QTimerEvent>

CStaticButton::CStaticButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Owner-drawn buttons can never be the default button, so Enter never presses one.
    setAutoDefault(false);
    setDefault(false);
    // Mouse moves without a pressed button are what starts the hover look.
    setMouseTracking(true);
    // Read once, at construction; a later palette change does not update this stored colour.
    colours_.normalBackground = palette().color(QPalette::Button);
}

void CStaticButton::SetColours(const Colours& colours) {
    colours_ = colours;
    update();
}

void CStaticButton::SetNormalFrameColour(const QColor& colour) {
    colours_.normalFrame = colour;
    update();
}

void CStaticButton::SetNormalBackgroundColour(const QColor& colour) {
    colours_.normalBackground = colour;
    update();
}

// Under a palette that is not classic, the stored colours are ignored entirely, including any set
// through the setters.
CStaticButton::Colours CStaticButton::PaintColours() const {
    const QPalette& colours = palette();
    if (UsesClassicColours(colours))
        return colours_;
    const QColor face = colours.color(QPalette::Button);
    const QColor text = colours.color(QPalette::ButtonText);
    const QColor highlight = colours.color(QPalette::Highlight);
    Colours paint;
    paint.hoverFrame = highlight;
    paint.hoverBackground = highlight;
    paint.normalFrame = Mix(face, text, 0.5);
    paint.normalBackground = face;
    paint.normalText = ReadableOn(face, text);
    paint.hoverText = ReadableOn(highlight, colours.color(QPalette::HighlightedText));
    return paint;
}

bool CStaticButton::event(QEvent* event) {
    // The base class handles the event first, so the attribute is cleared after the style has set
    // it.
    const bool handled = QPushButton::event(event);
    // Styles switch on hover tracking while polishing; it would repaint on every enter and
    // leave, and the look changes only with our own hover state.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_Hover, false);
    return handled;
}

void CStaticButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Colours colours = PaintColours();
    const QRect r = rect();
    painter.fillRect(r, hovering_ ? colours.hoverBackground : colours.normalBackground);
    const QColor frame = hovering_ ? colours.hoverFrame : colours.normalFrame;
    flat::Draw3dRect(painter, r, frame, frame);

    const QIcon picture = icon();
    // The icon square's top-left corner, centred in the button.
    const QPoint at(r.width() / 2 - flat::kIconSize / 2, r.height() / 2 - flat::kIconSize / 2);
    if (hovering_) {
        // The shadow stays at the icon's place and the icon moves one pixel up and to the left, so
        // hovering lifts it.
        flat::DrawIconSilhouette(painter, at, picture, colours.normalFrame);
        flat::DrawIcon(painter, at - QPoint(1, 1), picture);
    } else {
        flat::DrawIcon(painter, at, picture);
    }

    if (!text().isEmpty()) {
        painter.setFont(window()->font());
        painter.setPen(hovering_ ? colours.hoverText : colours.normalText);
        painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    }
    // Keyboard users must see where they are; a click or the program moving the focus leaves
    // the look as it is.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(hovering_ ? colours.hoverText : colours.normalText, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r.adjusted(2, 2, -3, -3));
    }
}

void CStaticButton::mouseMoveEvent(QMouseEvent* event) {
    if (!hovering_)
        SetHovering(true);
    // Starting a running QBasicTimer restarts it, so the first poll comes a full interval after
    // the last move.
    poll_.start(kPollMilliseconds, this);
    QPushButton::mouseMoveEvent(event);
}

void CStaticButton::leaveEvent(QEvent* event) {
    if (hovering_)
        SetHovering(false);
    poll_.stop();
    QPushButton::leaveEvent(event);
}

void CStaticButton::timerEvent(QTimerEvent* event) {
    if (event->timerId() == poll_.timerId()) {
        // The button's rectangle in screen coordinates, to compare with the global pointer
        // position.
        const QRect windowRect(mapToGlobal(QPoint(0, 0)), size());
        if (!windowRect.contains(QCursor::pos())) {
            SetHovering(false);
            poll_.stop();
        }
    }
    // Every timer event is passed on to the base class, whatever its id.
    QPushButton::timerEvent(event);
}

void CStaticButton::SetHovering(bool hovering) {
    hovering_ = hovering;
    update();
}
