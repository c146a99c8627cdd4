#pragma once

#include <functional>
#include <string>

// A progress line that counts up: its 0 % form is added once, then rewritten in place only
// when the whole-number percent changes, while the progress bar follows every step.
class RunningPercentage {
  public:
    using LineFormat = std::function<std::string(int percent)>;

    explicit RunningPercentage(LineFormat format);
    void Update(int percent);
    void Finish();

  private:
    LineFormat format_;
    int shown_ = 0;
};
