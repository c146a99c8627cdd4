#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

// Walks a loaded XML document with a position made of a parent, a current element and a current
// child, the way the configuration reader expects: a search continues after the element found
// last, a failed search moves nothing, tag names are compared exactly. Only elements are
// visited. Loading never reads a document type definition or an external entity.
class XmlNavigator {
  public:
    // False when the file is missing or not well-formed XML; LoadFailure then says why,
    // naming the file (and the line of a parse error).
    bool LoadDocument(const std::string& path);
    // The same for a document already in memory; name stands for the file in LoadFailure.
    bool LoadText(std::string_view text, const std::string& name);
    const std::string& LoadFailure() const { return loadFailure_; }

    // No current element, no current child; the document is the parent.
    void ResetPosition();
    // Searches the siblings after the current element (or the parent's children from the first)
    // for an element with the tag name, any element when tagName is null.
    bool FindElement(const char* tagName = nullptr);
    // Searches the current element's children after the current child (or from the first).
    bool FindChildElement(const char* tagName);
    bool IntoElement();
    bool OutOfElement();

    std::string TagName() const;
    std::string Data() const;
    std::string ChildData() const;
    // Empty when the current element has no such attribute; the value as it stands otherwise.
    std::string Attribute(const char* name) const;

  private:
    // Keeps the failure of the load just made (empty: none), dropping the document with one.
    bool Loaded(std::string failure);
    pugi::xml_document document_;
    std::string loadFailure_;
    pugi::xml_node parent_;
    pugi::xml_node current_;
    pugi::xml_node child_;
};
