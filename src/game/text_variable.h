// TextVariable: an observable line of text that a label in the window follows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace game {

// The rules set texts; the window binds its labels here and follows every change
// at once, whether the label is shown or hidden. Listeners live as long as the
// variable and are called in the order they subscribed.
class TextVariable {
public:
    using Listener = std::function<void(const std::string&)>;

    explicit TextVariable(std::string initial = {}) : text_(std::move(initial)) {}
    TextVariable(const TextVariable&) = delete;
    TextVariable& operator=(const TextVariable&) = delete;

    const std::string& get() const { return text_; }

    void set(std::string text) {
        text_ = std::move(text);
        for (const auto& listener : listeners_) listener(text_);
    }

    void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

private:
    std::string text_;
    std::vector<Listener> listeners_;
};

}  // namespace game
