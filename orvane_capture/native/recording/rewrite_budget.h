#pragma once

namespace orvane {

// Paces a rewrite whose cost grows with the take, such as the sidecar that holds the whole cursor
// path: after a rewrite that cost c seconds of processor time, the next is due c / share seconds
// later, so that it never takes more than `share` of a core. Cheap rewrites stay due at every call.
class RewriteBudget {
 public:
  explicit RewriteBudget(double share) : share_(share) {}

  // `now` and `started` in seconds of the monotonic clock.
  bool Due(double now) const { return now >= next_; }
  void Spent(double started, double cost);

 private:
  double share_;
  double next_ = 0;
};

// The share of a core the take's sidecar may take while it is rewritten after fragments: an
// hour-long take, whose rewrite costs about 0.4 s, rewrites it every twenty seconds or so.
constexpr double kSidecarRewriteShare = 0.02;

// Processor time the calling thread has used, in seconds.
double ThreadCpuSeconds();

}  // namespace orvane
