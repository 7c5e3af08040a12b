#include "app/PrefsPaneHeader.h"

PrefsPaneHeader::PrefsPaneHeader(const QString& title, QWidget* parent) : QLabel(title, parent)
{
    setTextFormat(Qt::PlainText);
    setObjectName(QStringLiteral("prefsPaneTitle"));
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.45);
    titleFont.setWeight(QFont::DemiBold);
    setFont(titleFont);
}
