#include "platform/widgets/FlatComboBox.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

namespace platform {

namespace {

// The application's style, but a combo box without a frame is drawn flat.
class FlatComboStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || !box || box->frame) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QPalette::ColorRole background = box->editable ? QPalette::Base : QPalette::Button;
        painter->fillRect(box->rect, box->palette.brush(background));
        QStyleOption arrow = *box;
        arrow.rect = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
        // A narrower glyph, centred in the button as the style places it.
        arrow.rect = arrow.rect.adjusted(arrow.rect.width() / 4, 0, -arrow.rect.width() / 4, 0);
        arrow.state &= ~(State_Sunken | State_MouseOver | State_HasFocus);
        drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }
};

} // namespace

void drawFlat(QComboBox* box)
{
    // One style for all flat boxes, over the application's style.
    static QPointer<FlatComboStyle> style;
    if (!style) {
        style = new FlatComboStyle;
        style->setParent(qApp);
    }
    box->setStyle(style);
}

} // namespace platform
