#include "ui/com_selector.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <utility>

#include "platform/com_ports.h"
#include "ui/com_label.h"
#include "ui/qt_platform.h"

namespace vantrel {
namespace {

QString PlainComName(int number) { return QStringLiteral("COM%1").arg(number); }

// The keys with which a combo box opens its list.
bool OpensPopup(const QKeyEvent& key) {
    const bool alt = (key.modifiers() & Qt::AltModifier) != 0;
    return key.key() == Qt::Key_F4 || key.key() == Qt::Key_Space ||
           (alt && (key.key() == Qt::Key_Down || key.key() == Qt::Key_Up));
}

bool OpensPopup(const QEvent& event) {
    if (event.type() == QEvent::MouseButtonPress) {
        return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
    }
    if (event.type() == QEvent::KeyPress) return OpensPopup(static_cast<const QKeyEvent&>(event));
    return false;
}

// The closed box shows a label that is wider than the box without its middle: the COM
// number and the reason a port cannot be opened stay in sight. The list shows it whole.
class MiddleElidingComboStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element != CE_ComboBoxLabel || combo == nullptr || combo->editable) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionComboBox fitted(*combo);
        const QRect field = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget);
        fitted.currentText = FitComLabel(combo->currentText, combo->fontMetrics, field.width());
        QProxyStyle::drawControl(element, &fitted, painter, widget);
    }
};

}  // namespace

QString FitComLabel(const QString& label, const QFontMetrics& metrics, int width) {
    // The label is drawn one pixel in from either side of its field.
    return metrics.elidedText(label, Qt::ElideMiddle, width - 2);
}

ComPortLister SystemComPortLister(Places places) {
    return [places = std::move(places)] {
        return ListComPorts(places, FindSystemPorts());
    };
}

ComSelector::ComSelector(QComboBox* box, ComPortLister lister)
    : QObject(box), box_(box), lister_(std::move(lister)) {
    box_->installEventFilter(this);
    auto* style = new MiddleElidingComboStyle;
    style->setParent(box_);
    box_->setStyle(style);
}

int ComSelector::Number() const {
    const QVariant number = box_->currentData();
    return number.isValid() ? number.toInt() : fallbackNumber_;
}

void ComSelector::SetNumber(int number) {
    fallbackNumber_ = number;
    int at = box_->findData(number);
    if (at < 0) {
        // In order among the listed numbers.
        at = 0;
        while (at < box_->count() && box_->itemData(at).toInt() < number) ++at;
        box_->insertItem(at, PlainComName(number), number);
    }
    box_->setCurrentIndex(at);
}

void ComSelector::Refresh() {
    if (!lister_) return;
    const int chosen = Number();
    const std::vector<ComEntry> entries = lister_();
    box_->clear();
    for (const ComEntry& entry : entries) {
        const QString label = ToQString(ComLabel(entry));
        box_->addItem(label, entry.number);
        box_->setItemData(box_->count() - 1, label, Qt::ToolTipRole);
        // An adapter that got no COM number cannot be chosen.
        if (!IsValidComPort(entry.number)) {
            if (auto* model = qobject_cast<QStandardItemModel*>(box_->model())) {
                model->item(box_->count() - 1)->setEnabled(false);
            }
        }
    }
    SetNumber(chosen);
    // The labels are longer than the box; the list shows them whole.
    box_->view()->setMinimumWidth(box_->view()->sizeHintForColumn(0));
}

bool ComSelector::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_ && box_->isEnabled() && OpensPopup(*event)) Refresh();
    return QObject::eventFilter(watched, event);
}

}  // namespace vantrel
