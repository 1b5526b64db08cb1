#include "controls/accessible_progress_bar.h"

#include "controls/classic_progress_bar.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

class ProgressBarInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarInterface(ClassicProgressBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text text) const override {
        if (text == QAccessible::Value)
            return QString::number(Bar().Pos());
        return QAccessibleWidget::text(text);
    }

    QVariant currentValue() const override { return Bar().Pos(); }
    // The bar shows what it is told; nobody sets it from outside.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return Bar().RangeHigh(); }
    QVariant minimumValue() const override { return Bar().RangeLow(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    const ClassicProgressBar& Bar() const { return *static_cast<ClassicProgressBar*>(widget()); }
};

} // namespace

QAccessibleInterface* AccessibleProgressBar(const QString& className, QObject* object) {
    if (className != QLatin1String(ClassicProgressBar::staticMetaObject.className()))
        return nullptr;
    return new ProgressBarInterface(static_cast<ClassicProgressBar*>(object));
}
