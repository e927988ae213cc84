// The library's exception type. Raised by value wherever input can make an
// operation fail; each program's main decides which of its texts to report.
#ifndef KQMESSAGE_EXCEPTION_H
#define KQMESSAGE_EXCEPTION_H

#include <memory>
#include <optional>
#include <string>

class TKQstructure;

class TException {
public:
    // All four fields absent.
    TException();
    // Message only; the category is absent when `category` is null.
    TException(const char* message, const char* category);
    TException(const std::string& message, std::optional<std::string> category = std::nullopt);
    // Message, category and location given; details may be null and are owned.
    TException(const char* message, const char* category, const char* location, TKQstructure* details);
    TException(std::string message, std::string category, std::string location,
               std::unique_ptr<TKQstructure> details = nullptr);

    // Each text is null when absent; an absent text differs from "".
    const std::string* Message() const;
    const std::string* Category() const;
    const std::string* Location() const;
    const TKQstructure* Details() const;

private:
    // Copies made while raising share one body.
    struct Body {
        std::optional<std::string> message;
        std::optional<std::string> category;
        std::shared_ptr<TKQstructure> details;
        std::optional<std::string> location;
    };
    std::shared_ptr<const Body> body_;
};

#endif
