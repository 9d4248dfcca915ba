#include "interp/motion/motionplanning.h"

MotionPlanning::MotionPlanning(QObject *parent) : QObject(parent) {}

MotionPlanning::~MotionPlanning() = default;
