#pragma once
// One axis of the smoothing curve: a uniform cubic B-spline over a sliding window of four
// control points, each span sampled through the Hermite cubic that reproduces it.

// Results of the channel operations.
enum SplineChannelResult : int { SplineRefused = -1, SplineAccepted = 0 };

class SplineChannel {
public:
    // Everything 0, not set up, span done.
    void reset();
    // As reset, but the span duration, samples per span and sample step stay.
    void clearWindow();
    // Refused unless durationOrCount > 0.
    int setSpanDuration(double duration);
    int setSamplesPerSpan(int count);
    bool isReady() const { return setupFlags == kReady; }
    bool isSpanDone() const { return spanDone != 0; }
    double sampleStepSize() const { return isReady() ? sampleStep : 0.0; }

    // Accepted when ready and the open span is done: the first point fills the window, later
    // points shift it left. The new span starts at parameter 0.
    int pushPoint(double value);
    // Shifts the window left keeping the last point, so repeated closes end on it.
    int closeSpan();
    // The curve value at the current parameter, then one step on; a done span is first
    // extended by its last point again. 0 for a channel that is not ready.
    double sample();

private:
    static constexpr int kDurationSet = 1;
    static constexpr int kSamplesSet = 2;
    static constexpr int kReady = kDurationSet | kSamplesSet;

    void computeSpan();

    int setupFlags = 0;
    double spanDuration = 0.0;
    int samplesPerSpan = 0;
    double spanParameter = 0.0;
    double sampleStep = 0.0;
    double window[4] = {};
    double spanStartValue = 0.0;
    double spanEndValue = 0.0;
    double spanStartSlope = 0.0;
    double spanEndSlope = 0.0;
    bool initialised = false;
    int spanDone = 1;
    double cubic[4] = {};  // c3, c2, c1, c0
};
