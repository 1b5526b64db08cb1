/*
 * Gives the program's menus their flat look through a proxy style. sizeFromContents gives every
 * item a fixed height and a width from its text. drawControl hands each item to DrawItem, which
 * paints in order the band, the selection, the icon or check box, the text and the submenu arrow.
 * ColoursFor is asked on every paint, so the classic or the palette-derived set follows the item's
 * own palette. A single style object serves every menu; it is made on first use and parented to
 * the application.
 */
#include "controls/my_menu_style.h"

#include "controls/flat_drawing.h"
#include "controls/palette_look.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace {

// The band is the icon plus an 8-pixel margin; the text begins 6 pixels further right, at
// kTextLeft.
constexpr int kIconBandWidth = flat::kIconSize + 8;
constexpr int kTextLeft = flat::kIconSize + 14;
constexpr int kSeparatorLineLeft = 30;
// Appended to every shortcut, so its visible text ends this many blanks' width short of the item's
// right edge.
constexpr const char* kShortcutEndGap = "     ";

// The standard menu check mark takes about half of the area it is drawn in.
constexpr double kCheckMarkShare = 0.5;

void DrawCheckMark(const QRectF& area, const QColor& colour, QPainter& painter) {
    // A path rather than a bitmap, so that it stays smooth on high-density screens.
    const double side = std::min(area.width(), area.height()) * kCheckMarkShare;
    // The mark's square is centred in the area; for a 16 by 16 area the side is 8 and the square
    // starts 4 pixels in.
    const QPointF origin = area.center() - QPointF(side / 2, side / 2);
    const auto at = [&](double x, double y) { return origin + QPointF(x * side, y * side); };
    QPainterPath mark(at(0.05, 0.5));
    mark.lineTo(at(0.38, 0.82));
    mark.lineTo(at(0.95, 0.18));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 0.4 of the side wide, with flat caps and a miter join, gives the mark its heavy, sharp
    // corner.
    painter.setPen(QPen(colour, side * 0.4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(mark);
    painter.restore();
}

bool IsSelectedAndEnabled(const QStyleOptionMenuItem& item) {
    // A disabled item can be active (SH_Menu_AllowActiveAndDisabled), but it is never drawn as
    // selected.
    return (item.state & QStyle::State_Selected) && (item.state & QStyle::State_Enabled);
}

bool IsChecked(const QStyleOptionMenuItem& item) {
    return item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
}

} // namespace

MyMenuStyle* MyMenuStyle::Instance() {
    // A QPointer goes null once the application deletes the style, so a later call builds a new
    // one.
    static QPointer<MyMenuStyle> instance;
    if (!instance) {
        instance = new MyMenuStyle;
        instance->setParent(qApp);
    }
    return instance;
}

MyMenuStyle::Colours MyMenuStyle::ColoursFor(const QPalette& palette) {
    // A default-constructed Colours holds the classic set.
    if (UsesClassicColours(palette))
        return {};
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    Colours colours;
    colours.normalText = ReadableOn(base, text);
    colours.grey = palette.color(QPalette::Disabled, QPalette::Text);
    colours.selectionFill = highlight;
    colours.selectionFrame = highlight;
    // The shadow lies two fifths of the way from base to text.
    colours.shadow = Mix(base, text, 0.4);
    colours.iconBand = palette.color(QPalette::Window);
    colours.textArea = base;
    colours.checkSelected = base;
    colours.checkUnselected = base;
    colours.selectedText = ReadableOn(highlight, palette.color(QPalette::HighlightedText));
    colours.shortcutText = colours.normalText;
    colours.checkMark = colours.normalText;
    return colours;
}

int MyMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
    switch (metric) {
    case PM_MenuPanelWidth:
        // A one-pixel panel and no margins, so items reach right up to the frame that PE_FrameMenu
        // draws.
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int MyMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* returnData) const {
    switch (hint) {
    case SH_Menu_Mask:
        return 0;
    case SH_Menu_AllowActiveAndDisabled:
        // Disabled items may become active; drawing still shows them unselected.
        return 1;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

QSize MyMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The whole text is measured, shortcut included; the tab counts as one blank rather than
    // as a jump to the next tab stop, and the gap it stands for is added below.
    QString measured = item->text;
    measured.replace(u'\t', u' ');
    // With text 80 pixels wide that has a tab, the width is kIconSize + 80 + 20, plus
    // kTabExtraWidth (15).
    int width = flat::kIconSize + item->fontMetrics.horizontalAdvance(measured) + 20;
    if (item->text.contains(u'\t'))
        width += kTabExtraWidth;
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    // The height is fixed whatever the font: kSeparatorHeight for separators, kItemHeight for all
    // other items.
    return QSize(width, separator ? kSeparatorHeight : kItemHeight);
}

void MyMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item) {
        // DrawItem changes the pen, font and clip, so the painter's state is saved around it.
        painter->save();
        DrawItem(*item, ColoursFor(item->palette), *painter);
        painter->restore();
    } else if (element == CE_MenuEmptyArea) {
        // The space below the last item takes the text-area colour, as the panel does.
        painter->fillRect(option->rect, ColoursFor(option->palette).textArea);
    } else {
        QProxyStyle::drawControl(element, option, painter, widget);
    }
}

void MyMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    switch (element) {
    case PE_PanelMenu:
        painter->fillRect(option->rect, ColoursFor(option->palette).textArea);
        break;
    case PE_FrameMenu: {
        const QColor frame = ColoursFor(option->palette).grey;
        // The same colour passed for both sides gives a flat frame.
        flat::Draw3dRect(*painter, option->rect, frame, frame);
        break;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void MyMenuStyle::DrawItem(const QStyleOptionMenuItem& item, const Colours& colours,
                           QPainter& painter) {
    const QRect& r = item.rect;
    // The whole row is filled with the band colour first; everything right of the band is then
    // painted over as text area.
    painter.fillRect(r, colours.iconBand);
    painter.fillRect(
        QRect(r.left() + kIconBandWidth, r.top(), r.width() - kIconBandWidth, r.height()),
        colours.textArea);

    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        // An etched line running on past the right edge, so only its upper and left edges show.
        const int middle = r.top() + r.height() / 2;
        const int left = r.left() + kSeparatorLineLeft;
        // The line runs 8 pixels past the item's right edge. With r.left 0 and r.right 199: left
        // is 30 and the width is 199 + 1 + 8 - 30 = 178. The clip hides the overshoot.
        const QRect line(left, middle, r.right() + 1 + 8 - left, 2);
        // The clip stays in place only until drawControl restores the painter.
        painter.setClipRect(r, Qt::IntersectClip);
        flat::Draw3dRect(painter, line, colours.grey, colours.textArea);
        return;
    }

    if (IsSelectedAndEnabled(item)) {
        // The selection covers the whole row, band included, and frames it.
        painter.fillRect(r, colours.selectionFill);
        flat::Draw3dRect(painter, r, colours.selectionFrame, colours.selectionFrame);
    }
    DrawIconArea(item, colours, painter);
    DrawText(item, colours, painter);
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu)
        DrawSubMenuArrow(item, colours, painter);
}

void MyMenuStyle::DrawIconArea(const QStyleOptionMenuItem& item, const Colours& colours,
                               QPainter& painter) {
    const bool checked = IsChecked(item);
    // An item with neither an icon nor a check leaves its band plain.
    if (item.icon.isNull() && !checked)
        return;
    const QRect& r = item.rect;
    // The corners are inclusive: one pixel in at the top left, reaching kIconSize + 5 across and
    // kIconSize + 4 down.
    const QRect box(QPoint(r.left() + 1, r.top() + 1),
                    QPoint(r.left() + flat::kIconSize + 5, r.top() + flat::kIconSize + 4));
    QPoint at(r.left() + 4, r.top() + 4);
    if (IsSelectedAndEnabled(item)) {
        flat::DrawIconSilhouette(painter, at, item.icon, colours.shadow);
        // A selected icon casts its shadow at the normal spot and is drawn one pixel up and to the
        // left.
        at -= QPoint(1, 1);
    }
    // A checked item shows only its check box. A disabled item shows a grey silhouette at the
    // unshifted spot. Any other item shows its icon.
    if (checked)
        DrawCheckBox(box, IsSelectedAndEnabled(item), colours, painter);
    else if (!(item.state & QStyle::State_Enabled))
        flat::DrawIconSilhouette(painter, QPoint(r.left() + 4, r.top() + 4), item.icon,
                                 colours.grey);
    else
        flat::DrawIcon(painter, at, item.icon);
}

void MyMenuStyle::DrawCheckBox(const QRect& box, bool selected, const Colours& colours,
                               QPainter& painter) {
    // The box's inside takes the check colour everywhere but on the mark.
    painter.fillRect(box, colours.checkMark);
    painter.fillRect(box.adjusted(1, 1, -1, -1),
                     selected ? colours.checkSelected : colours.checkUnselected);
    DrawCheckMark(QRectF(box.adjusted(3, 3, -3, -3)), colours.checkMark, painter);
    // Drawn last, over the one-pixel ring that the first fill left around the inner fill.
    flat::Draw3dRect(painter, box, colours.selectionFrame, colours.selectionFrame);
}

void MyMenuStyle::DrawText(const QStyleOptionMenuItem& item, const Colours& colours,
                           QPainter& painter) {
    if (item.text.isEmpty())
        return;
    const QRect& r = item.rect;
    const bool enabled = item.state & QStyle::State_Enabled;
    // The area runs from kTextLeft to the right edge. Moving its top up by two for enabled items
    // lifts their vertically centred text one pixel.
    QRect area(QPoint(r.left() + kTextLeft, r.top() + 1), QPoint(r.right(), r.bottom()));
    if (enabled)
        area.setTop(area.top() - 2);

    const qsizetype tab = item.text.indexOf(u'\t');
    painter.setFont(item.font);
    const bool selected = IsSelectedAndEnabled(item);
    painter.setPen(!enabled ? colours.grey : selected ? colours.selectedText : colours.normalText);
    constexpr int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // Only the part before the tab goes at the left. TextShowMnemonic underlines the marked letter
    // instead of showing the ampersand.
    painter.drawText(area, Qt::AlignLeft | flags, tab < 0 ? item.text : item.text.left(tab));
    if (tab < 0)
        return;

    // Measured by hand: the trailing blanks must count, which right alignment would drop.
    QString shortcut = item.text.mid(tab + 1);
    // Trailing blanks are dropped and the fixed gap put in their place, so every shortcut ends the
    // same distance from the edge.
    while (!shortcut.isEmpty() && shortcut.back().isSpace())
        shortcut.chop(1);
    shortcut += QLatin1String(kShortcutEndGap);
    // Only unselected items switch to the shortcut colour. A selected item, disabled or not, keeps
    // the pen chosen above.
    if (!(item.state & QStyle::State_Selected))
        painter.setPen(colours.shortcutText);
    const int width = item.fontMetrics.horizontalAdvance(shortcut);
    // The rectangle is exactly the measured width and ends at the area's right edge, so left
    // alignment leaves the gap's blanks at the right end.
    painter.drawText(QRect(area.right() + 1 - width, area.top(), width, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shortcut);
}

void MyMenuStyle::DrawSubMenuArrow(const QStyleOptionMenuItem& item, const Colours& colours,
                                   QPainter& painter) {
    const QRect& r = item.rect;
    const QColor colour = !(item.state & QStyle::State_Enabled) ? colours.grey
                          : IsSelectedAndEnabled(item)          ? colours.selectedText
                                                                : colours.normalText;
    // The arrow starts 8 pixels in from the item's right edge.
    const int left = r.right() - 8;
    const int middle = r.top() + r.height() / 2;
    // Four columns of 7, 5, 3 and 1 pixels, each starting one row lower, make a right-pointing
    // triangle centred on the middle row.
    for (int column = 0; column < 4; ++column)
        painter.fillRect(QRect(left + column, middle - 3 + column, 1, 7 - 2 * column), colour);
}
