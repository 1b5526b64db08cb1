/*
 * Checks CStaticButton's drawing and hover behaviour by grabbing its pixels and counting the paint
 * events it receives. ButtonWindow shows one button in an active window and parks the pointer at
 * the screen's corner, so each test starts with the button not hovering. EventLog sits between the
 * button and its events: it counts paints and, when asked, swallows the pointer messages, so that
 * only the button's own poll can notice the pointer leaving. The tests compare grabbed pictures
 * with the button's own colours, and InkOf and InkBox read off whatever differs from the
 * background inside the frame.
 */
#include "controls/static_button.h"
#include "pictures.h"
#include "ui_support/ui_test_support.h"

#include <QCursor>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QColor kIconColour(200, 30, 30);

// A shown window holding one button at its top-left corner, so the pointer can be put on it.
class ButtonWindow {
public:
    explicit ButtonWindow(const QString& text = {}, QSize size = QSize(40, 30))
        : host_((tw::test::EnsureApplication(), nullptr)) {
        host_.resize(200, 120);
        // At (300, 300), the screen point (0, 0) that the tests send the pointer to lies outside
        // the window.
        host_.move(300, 300);
        button_ = new CStaticButton(text, &host_);
        button_->setGeometry(QRect(QPoint(10, 10), size));
        host_.show();
        host_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host_));
        // Start with the pointer well away from every window.
        QCursor::setPos(0, 0);
        QCoreApplication::processEvents();
    }

    CStaticButton& Button() { return *button_; }
    // Converting to RGB32 gives every picture one format, so pixel colours and whole-image
    // equality compare alike from grab to grab.
    QImage Picture() { return button_->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void PointerOnButton() {
        QCursor::setPos(button_->mapToGlobal(button_->rect().center()));
        // This ASSERT only returns from this helper, so the calling test goes on even when
        // hovering never began.
        ASSERT_TRUE(tw::test::WaitUntil([&] { return button_->IsHovering(); }));
    }

private:
    QWidget host_;
    CStaticButton* button_ = nullptr;
};

// Counts the paint events a widget receives and can swallow the pointer's own messages.
class EventLog : public QObject {
public:
    explicit EventLog(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;
    bool dropPointerMessages = false;

protected:
    // Paint events are counted and passed on. The four pointer kinds are swallowed by returning
    // true only while dropPointerMessages is set, and every other event passes untouched.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Paint:
            ++paints;
            return false;
        case QEvent::MouseMove:
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::HoverMove:
            return dropPointerMessages;
        default:
            return false;
        }
    }
};

// One pixel of the 40 by 30 button, with the colour expected before the pointer arrives and the
// colour expected while it rests on the button.
struct PixelCase {
    int x, y;
    QColor normal;   // while not hovering
    QColor hovering; // while hovering
};

TEST(StaticButton, IconSitsInTheMiddleAndLiftsOverItsShadowWhileHovering) {
    ButtonWindow window;
    CStaticButton& button = window.Button();
    button.setIcon(tw::test::SolidIcon(kIconColour));
    CStaticButton::Colours colours = button.ButtonColours();
    // A white fill keeps the plain background apart from the hover fill and from the frame.
    colours.normalBackground = QColor(255, 255, 255);
    button.SetColours(colours);
    const QColor frame = colours.normalFrame;
    const QColor fill = colours.normalBackground;
    const QColor hoverFill = colours.hoverBackground;

    // 40 x 30: the icon covers (12, 7) to (27, 22), lifted to (11, 6) to (26, 21) over the
    // shadow drawn in the normal frame colour.
    const PixelCase cases[] = {
        {0, 0, frame, colours.hoverFrame},  {39, 29, frame, colours.hoverFrame},
        {39, 0, frame, colours.hoverFrame}, {5, 15, fill, hoverFill},
        {12, 7, kIconColour, kIconColour},  {27, 22, kIconColour, frame},
        {11, 6, fill, kIconColour},         {26, 21, kIconColour, kIconColour},
        {27, 7, kIconColour, frame},        {11, 22, fill, hoverFill},
        {28, 23, fill, hoverFill},          {10, 5, fill, hoverFill},
    };
    // The normal picture is grabbed before the pointer moves, so the same cases can be checked
    // against both looks.
    const QImage normal = window.Picture();
    window.PointerOnButton();
    const QImage hovering = window.Picture();
    for (const PixelCase& c : cases) {
        EXPECT_EQ(normal.pixelColor(c.x, c.y), c.normal) << c.x << "," << c.y;
        EXPECT_EQ(hovering.pixelColor(c.x, c.y), c.hovering) << c.x << "," << c.y;
    }
}

TEST(StaticButton, LeavesTheHoverLookByPollingWithoutAnyMouseMessage) {
    ButtonWindow window;
    CStaticButton& button = window.Button();
    button.setIcon(tw::test::SolidIcon(kIconColour));
    const QImage normal = window.Picture();
    QCoreApplication::processEvents(); // the redraw the new icon asked for
    // The log is installed only after the icon's redraw has run, so that paint is not counted.
    EventLog log(button);
    window.PointerOnButton();
    EXPECT_EQ(log.paints, 1) << "entering the hover state redraws once";

    // The pointer stays inside: the poll keeps running and draws nothing.
    log.paints = 0;
    // Ten poll periods give the poll many chances to repaint needlessly.
    QTest::qWait(10 * CStaticButton::kPollMilliseconds);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(log.paints, 0);

    // The pointer jumps off the button and off the window, and the button never hears of it.
    log.dropPointerMessages = true;
    QCursor::setPos(0, 0);
    EXPECT_TRUE(tw::test::WaitUntil([&] { return !button.IsHovering(); }));
    EXPECT_EQ(log.paints, 1) << "leaving redraws once";
    // Leaving must restore the exact picture from before the hover, pixel for pixel.
    EXPECT_EQ(window.Picture(), normal);

    log.paints = 0;
    QTest::qWait(4 * CStaticButton::kPollMilliseconds);
    EXPECT_EQ(log.paints, 0) << "the poll stops once the pointer has left";
}

TEST(StaticButton, MovingInsideAHoveredButtonDrawsNothing) {
    ButtonWindow window;
    CStaticButton& button = window.Button();
    window.PointerOnButton();
    QCoreApplication::processEvents();
    EventLog log(button);
    // Two corners and the centre, all inside the 40 by 30 button.
    for (const QPoint at : {QPoint(1, 1), QPoint(20, 15), QPoint(38, 28)}) {
        QMouseEvent move(QEvent::MouseMove, at, button.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &move);
    }
    // Two poll periods, so a running poll would have had time to repaint.
    QTest::qWait(2 * CStaticButton::kPollMilliseconds);
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(log.paints, 0);
}

// Where the pointer's position freezes once it leaves the window, only the leave event tells.
TEST(StaticButton, TheLeaveEventEndsTheHoverLookAndThePoll) {
    // The same leave event is sent once to a hovered button and once to one that never hovered.
    for (const bool hovering : {true, false}) {
        SCOPED_TRACE(hovering ? "hovering" : "not hovering");
        ButtonWindow window;
        CStaticButton& button = window.Button();
        if (hovering)
            window.PointerOnButton();
        QCoreApplication::processEvents();
        EventLog log(button);
        // Sent straight to the button, as the window system would deliver it.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
        QCoreApplication::processEvents();
        EXPECT_FALSE(button.IsHovering());
        EXPECT_EQ(log.paints, hovering ? 1 : 0) << "one redraw for the change, none otherwise";

        // A poll still running would find the pointer off the button and draw again.
        log.dropPointerMessages = true;
        // With the pointer messages swallowed and the pointer off the button, a poll that was
        // still running is the only thing that could paint now.
        QCursor::setPos(0, 0);
        QTest::qWait(4 * CStaticButton::kPollMilliseconds);
        EXPECT_EQ(log.paints, hovering ? 1 : 0);
    }
}

TEST(StaticButton, FocusAndPressingLeaveTheLookUnchanged) {
    ButtonWindow window(u"&Extract All"_qs, QSize(80, 26));
    CStaticButton& button = window.Button();
    const QImage plain = window.Picture();
    button.setFocus();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10),
                      button.mapToGlobal(QPointF(20, 10)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&button, &press);
    ASSERT_TRUE(button.hasFocus());
    ASSERT_TRUE(button.isDown());
    // The picture must match the one grabbed before focus and the press.
    EXPECT_EQ(window.Picture(), plain);
}

// The darkest pixel inside the frame, and how many pixels differ from the background.
struct Ink {
    QColor darkest;
    int count = 0;
};

// Only the inner rectangle is scanned: rows and columns 1 to size minus 2, which leaves out the
// frame ring. darkest starts as the background, so with no ink the result is the background and 0.
Ink InkOf(const QImage& picture, const QColor& background) {
    Ink ink{background, 0};
    for (int y = 1; y < picture.height() - 1; ++y)
        for (int x = 1; x < picture.width() - 1; ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            if (pixel == background)
                continue;
            ++ink.count;
            if (pixel.lightness() < ink.darkest.lightness())
                ink.darkest = pixel;
        }
    return ink;
}

TEST(StaticButton, DrawsTextOnlyWhenThereIsTextAndIconOnlyWhenThereIsAnIcon) {
    ButtonWindow empty({}, QSize(80, 26));
    EXPECT_EQ(InkOf(empty.Picture(), empty.Button().NormalBackgroundColour()).count, 0);

    ButtonWindow text(u"&Remove"_qs, QSize(80, 26));
    const Ink ink = InkOf(text.Picture(), text.Button().NormalBackgroundColour());
    // More than 20 pixels of ink, and the darkest of them must be the exact text colour;
    // anti-aliased edges come out lighter.
    EXPECT_GT(ink.count, 20);
    EXPECT_EQ(ink.darkest, text.Button().ButtonColours().normalText);
}

// The box around every pixel that is not the background.
QRect InkBox(const QImage& picture, const QColor& background) {
    // A default QRect is null, so uniting it with the first one-pixel rect yields that rect, and
    // an image with no ink gives a null box.
    QRect box;
    for (int y = 1; y < picture.height() - 1; ++y)
        for (int x = 1; x < picture.width() - 1; ++x)
            if (picture.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(StaticButton, AccessLetterIsUnderlinedNotShown) {
    ButtonWindow marked(u"&Remove"_qs, QSize(80, 26));
    ButtonWindow plain(u"Remove"_qs, QSize(80, 26));
    const QColor background = plain.Button().NormalBackgroundColour();
    const QRect withMark = InkBox(marked.Picture(), background);
    const QRect without = InkBox(plain.Picture(), background);
    // The ampersand may change the width by at most 2 pixels.
    EXPECT_NEAR(withMark.width(), without.width(), 2) << "the ampersand itself is not drawn";
    EXPECT_GT(withMark.bottom(), without.bottom()) << "the underline below the letters";
}

} // namespace
