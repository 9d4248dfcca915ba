/*
 * Builds the wait box and binds the "waitBox" host function that opens it. The constructor creates
 * the child widgets, so the setters use their pointers without a null test. A click on the cancel
 * button reaches cancelBtnClicked(), which tells the listeners first and hides the box afterwards.
 */
#include "script/loadingdialog.h"

#include "platform/applicationfolder.h"
#include "script/builtins.h"
#include "script/constants.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "script/texts.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>

namespace {

// The array holds x, y, width and height in that order, so {10, 20, 30, 40} spans x 10 to 39 and y
// 20 to 59.
QRect rectOf(const int (&geometry)[4]) { return QRect(geometry[0], geometry[1], geometry[2], geometry[3]); }

} // namespace

LoadingDialog::LoadingDialog(QWidget *parent) : QDialog(parent)
{
    setFixedSize(script::kWaitBoxSize, script::kWaitBoxSize);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The margin that paintEvent() leaves unpainted stays see-through only with this attribute;
    // otherwise an opaque square would surround the rounded area.
    setAttribute(Qt::WA_TranslucentBackground);

    background = new QFrame(this);
    background->setGeometry(rectOf(script::kWaitBoxFrame));

    movieLabel = new QLabel(background);
    movieLabel->setGeometry(rectOf(script::kWaitBoxMovie));
    movieLabel->setScaledContents(true);
    movie = new QMovie(applicationFolder() + QString::fromUtf8(script::kWaitMovie));
    movie->setScaledSize(QSize(script::kWaitBoxMovieSize, script::kWaitBoxMovieSize));
    movieLabel->setMovie(movie);
    movie->start();

    tipLabel = new QLabel(background);
    tipLabel->setObjectName(QStringLiteral("tips"));
    tipLabel->setGeometry(rectOf(script::kWaitBoxTip));
    tipLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    tipLabel->setText(QString::fromUtf8(script::kWaitTip));
    tipLabel->setStyleSheet(QString::fromUtf8(script::kWaitTipStyle));

    cancelButton = new QPushButton(background);
    cancelButton->setObjectName(QStringLiteral("cancelBtn"));
    cancelButton->setGeometry(rectOf(script::kWaitBoxCancel));
    cancelButton->setEnabled(true);
    cancelButton->setText(QString::fromUtf8(script::kCancelWaitText));
    cancelButton->setStyleSheet(QString::fromUtf8(script::kCancelWaitStyle));
    connect(cancelButton, &QPushButton::clicked, this, &LoadingDialog::cancelBtnClicked);

    // A zero offset spreads the blur evenly to all sides. setGraphicsEffect() makes the dialog the
    // owner of the effect.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(script::kWaitBoxShadowRgb[0], script::kWaitBoxShadowRgb[1], script::kWaitBoxShadowRgb[2]));
    shadow->setBlurRadius(script::kWaitBoxShadowBlur);
    setGraphicsEffect(shadow);
}

// The movie has no Qt parent; the widgets go with the dialog.
LoadingDialog::~LoadingDialog()
{
    delete movie;
}

void LoadingDialog::setTipsText(const QString &text)
{
    tipLabel->setText(text);
}

// Only the button is switched; a direct call of cancelBtnClicked() still cancels.
void LoadingDialog::setCanCancel(bool canCancel)
{
    cancelButton->setEnabled(canCancel);
}

void LoadingDialog::moveToCenter(QWidget *widget)
{
    if (!widget)
        return;
    // The box is a window, so move() expects screen coordinates, and pos() gives those only when
    // `widget` is a window too. For a widget at (100, 50) of 800 x 600 and a box of 200 x 200 the
    // result is (400, 250).
    move(widget->pos() + QPoint((widget->width() - width()) / 2, (widget->height() - height()) / 2));
}

void LoadingDialog::cancelBtnClicked()
{
    // Emitted before done(), so directly connected slots run while the box is still showing.
    emit cancelWaiting();
    done(-1);
}

// The white rounded area inside a transparent margin, where the shadow shows.
void LoadingDialog::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QBrush(Qt::white));
    painter.setPen(Qt::transparent);
    const int margin = script::kWaitBoxMargin;
    // The margin is taken off on both sides: a margin of 10 in a box of 200 leaves a square of 180
    // starting at (10, 10).
    painter.drawRoundedRect(QRect(margin, margin, width() - 2 * margin, height() - 2 * margin),
                            script::kWaitBoxCornerRadius, script::kWaitBoxCornerRadius, Qt::AbsoluteSize);
    // Ended by hand because a widget can have only one active painter, and the base handler gets
    // the event next.
    painter.end();
    QDialog::paintEvent(event);
}

void registerWaitBoxBuiltin(HostFunctionTable &table)
{
    // The box stays alive when hidden: the main window may close it again through the
    // interpreter's pointer. An earlier box is left as it is.
    table.setBody(QStringLiteral("waitBox"), [](const HostCall &call, QVariant &) {
        // show() does not block, so the script runs on while the box is open. `result` is left
        // untouched, and the script receives the int 0.
        auto *dialog = new LoadingDialog();
        call.interpreter->waitDialog = dialog;
        dialog->show();
    });
}
