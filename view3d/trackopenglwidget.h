#pragma once
// The 3D view of the machine models, the workpieces and the tool path.
#include <QOpenGLWidget>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class trackOpenGLwidget : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit trackOpenGLwidget(QWidget *parent = nullptr);
    ~trackOpenGLwidget() override;

    // Colour scheme of the tool path, 0 to 2.
    void setTrackColorMode(int mode);
    int trackColorMode() const { return colorMode; }
    // One of the four view rotations, 0 to 3; also resets the pan.
    void setViewPreset(int preset);
    int viewPreset() const { return preset; }
    // Path of the custom model in use; empty when none.
    QString customModelPath() const { return customModel; }

signals:
    void loadmodelsignal(bool load);

public slots:
    // true: replace the custom model by the one named by #419's value; false: drop it.
    void loadmodel(bool load);

private:
    int colorMode = 0;
    int preset = 0;
    QString customModel;
};
