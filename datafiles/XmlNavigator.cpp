#include "datafiles/XmlNavigator.h"

#include "common/FailureText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

// The node passed in is tested too, so a caller continuing a search passes the sibling after its
// last hit. An empty node gives an empty result.
pugi::xml_node NextElement(pugi::xml_node node, const char* tagName) {
    for (; node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element &&
            (!tagName || std::strcmp(node.name(), tagName) == 0))
            return node;
    }
    return {};
}

std::string Trimmed(const std::string& text) {
    constexpr const char* kBlanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// All text inside the element, without the blanks that lay it out in the file.
std::string TextContent(pugi::xml_node element) {
    static const pugi::xpath_query textNodes("descendant::text()");
    std::string text;
    if (!element)
        return text;
    for (pugi::xpath_node piece : textNodes.evaluate_node_set(element))
        text += piece.node().value();
    return Trimmed(text);
}

// The line of a byte offset, counted from 1.
std::size_t LineAt(std::string_view text, std::ptrdiff_t offset) {
    std::size_t end =
        std::min(text.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(offset, 0)));
    return 1 + static_cast<std::size_t>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::string FileText(const std::string& path) {
    // Binary mode keeps CR LF pairs unchanged, so that byte offsets are not shifted.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string SyntaxFailure(const std::string& name, std::string_view text,
                          const pugi::xml_parse_result& result) {
    return name + " line " + std::to_string(LineAt(text, result.offset)) +
           ": not valid XML: " + result.description();
}

std::string Failure(const std::string& path, const pugi::xml_parse_result& result, int error) {
    if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error)
        return FileFailure("read", path, error);
    return SyntaxFailure(path, FileText(path), result);
}

} // namespace

bool XmlNavigator::LoadDocument(const std::string& path) {
    // The default parse skips a document type declaration and expands no entity but the five
    // predefined ones, so nothing outside the file is ever read.
    errno = 0;
    pugi::xml_parse_result result = document_.load_file(path.c_str(), pugi::parse_default);
    // Saved before the failure text is built, as later library calls may change errno.
    int error = errno;
    return Loaded(result ? std::string() : Failure(path, result, error));
}

bool XmlNavigator::LoadText(std::string_view text, const std::string& name) {
    pugi::xml_parse_result result =
        document_.load_buffer(text.data(), text.size(), pugi::parse_default);
    return Loaded(result ? std::string() : SyntaxFailure(name, text, result));
}

bool XmlNavigator::Loaded(std::string failure) {
    loadFailure_ = std::move(failure);
    if (!loadFailure_.empty())
        document_.reset();
    // The old handles point into a tree that the load has replaced, so they are dropped after a
    // failed load as well.
    ResetPosition();
    return loadFailure_.empty();
}

void XmlNavigator::ResetPosition() {
    parent_ = document_;
    current_ = {};
    child_ = {};
}

bool XmlNavigator::FindElement(const char* tagName) {
    pugi::xml_node found =
        NextElement(current_ ? current_.next_sibling() : parent_.first_child(), tagName);
    if (!found)
        return false;
    current_ = found;
    // The old child belongs to the element just left.
    child_ = {};
    return true;
}

bool XmlNavigator::FindChildElement(const char* tagName) {
    if (!current_)
        return false;
    pugi::xml_node found =
        NextElement(child_ ? child_.next_sibling() : current_.first_child(), tagName);
    if (!found)
        return false;
    child_ = found;
    return true;
}

bool XmlNavigator::IntoElement() {
    if (!current_)
        return false;
    parent_ = current_;
    // Without a current child this leaves current_ empty, and FindElement then starts at the first
    // child of the element entered.
    current_ = child_;
    child_ = {};
    return true;
}

bool XmlNavigator::OutOfElement() {
    // At the top level the parent is the document node, not an element, so there is no way further
    // out.
    if (parent_.type() != pugi::node_element)
        return false;
    // The element left becomes the current child, so FindChildElement goes on after it.
    child_ = current_;
    current_ = parent_;
    parent_ = parent_.parent();
    return true;
}

std::string XmlNavigator::TagName() const {
    return current_.name();
}

std::string XmlNavigator::Data() const {
    return TextContent(current_);
}

std::string XmlNavigator::ChildData() const {
    return TextContent(child_);
}

std::string XmlNavigator::Attribute(const char* name) const {
    return current_.attribute(name).value();
}
