// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/LayoutParts.h"

#include "look/StoredLook.h"
#include "ui/PanelControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QSpinBox>

using namespace StoredLook;

namespace layout {

// Builds small controls of the window (labels, name selectors, spin boxes), each at fixed pixel
// coordinates under a parent that owns it. The colour helpers change a copy of the widget's
// palette and set it back, so the roles they do not name keep their colours. makeSpin relies on a
// private proxy style to hold its step at one.
void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
    // A plain child widget does not paint its Window colour by itself; without the fill the parent
    // would show through.
    widget->setAutoFillBackground(true);
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    // Sized for the caption of the moment: a caller that sets another text later has to call
    // adjustSize() again, as the translated captions do.
    label->adjustSize();
    return label;
}

QComboBox* makeCombo(QWidget* parent, const QString& name, int left, int top, int width,
                     const QString& placeholder) {
    auto* combo = make<NameSelector>(parent, name, left, top, width, 21);
    combo->setEditText(placeholder);
    return combo;
}

namespace {

// No modifier key makes a spin control step by 10 (Ctrl with an arrow or the wheel would).
class SingleStepSpinStyle : public QProxyStyle {
public:
    // QWidget::setStyle() takes no ownership, so the style is made a child of the spin control and
    // is deleted with it.
    explicit SingleStepSpinStyle(QObject* owner) { setParent(owner); }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_SpinBox_StepModifier) {
            return Qt::NoModifier;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}   // namespace

QSpinBox* makeSpin(QWidget* parent, const char* name, int left, int top, int minimum, int maximum, int value,
                   const QString& hint) {
    auto* spin = make<QSpinBox>(parent, name, left, top, 56, 28);
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    spin->setSingleStep(1);
    spin->setStyle(new SingleStepSpinStyle(spin));
    // Only the arrows and the arrow keys change it; its text takes no typing.
    if (auto* edit = spin->findChild<QLineEdit*>()) {
        edit->setReadOnly(true);
    }
    spin->setFont(pixelFont(Arial, 16, true));
    setTextColor(spin, Green);
    spin->setToolTip(hint);
    return spin;
}

}   // namespace layout
