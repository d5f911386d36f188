#pragma once

namespace tonvarra::midi {

// Sink: an object and one of its methods, held together so that a slot can
// replace both as one unit and a delivery thread can call it without
// allocating. An empty sink is one that nobody set.
//
//   MessageSink sink = MessageSink::bind<&Matcher::OnMessage>(&matcher);
template <class... Args> class Sink {
public:
    using Method = void (*)(void* object, Args... args);

    Sink() = default;
    Sink(void* object, Method method)
        : object_(object)
        , method_(method) {}

    template <auto Member, class T> [[nodiscard]] static Sink bind(T* target) {
        return {target, [](void* object, Args... args) { (static_cast<T*>(object)->*Member)(args...); }};
    }

    explicit operator bool() const { return method_ != nullptr; }
    void operator()(Args... args) const { method_(object_, args...); }
    friend bool operator==(const Sink&, const Sink&) = default;

private:
    void* object_ = nullptr;
    Method method_ = nullptr;
};

} // namespace tonvarra::midi
