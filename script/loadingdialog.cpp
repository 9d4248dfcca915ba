#include "script/loadingdialog.h"

LoadingDialog::LoadingDialog(QWidget *parent) : QDialog(parent) {}

void LoadingDialog::cancelBtnClicked()
{
    emit cancelWaiting();
    done(-1);
}
