#pragma once
// Lowest level of every interpreter object: the segment queue and the planners that fill it.
#include <QObject>

class MotionPlanning : public QObject {
    Q_OBJECT
public:
    explicit MotionPlanning(QObject *parent = nullptr);
    ~MotionPlanning() override;
};
