#pragma once

/// Looks at the XML archive of an object, for the names and versions that peers rely on.

#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/xml_parser.hpp>

#include "support/Archives.hpp"

namespace support {

using XmlElement = boost::property_tree::ptree;

/// The element of what a `boost::shared_ptr` points to.
template <class T>
XmlElement xmlOf(const boost::shared_ptr<T>& pointer) {
    std::istringstream xml(save(Family::Xml, pointer));
    XmlElement document;
    read_xml(xml, document, boost::property_tree::xml_parser::trim_whitespace);
    return document.get_child("root.px");
}

/// The children, each as "name" or "name=text".
inline std::vector<std::string> itemsOf(const XmlElement& object) {
    std::vector<std::string> items;
    for (const auto& [name, content] : object) {
        if (name != "<xmlattr>") {
            items.push_back(content.data().empty() ? name : name + '=' + content.data());
        }
    }
    return items;
}

/// The export key, the version and the items in one line: "demo::Ping 1: message id=7".
inline std::string formOf(const XmlElement& object) {
    std::string form =
        object.get("<xmlattr>.class_name", "") + ' ' + object.get("<xmlattr>.version", "") + ':';
    for (const std::string& item : itemsOf(object)) {
        form += ' ' + item;
    }
    return form;
}

/// `xml` with another class version on the first element `name`.
inline std::string withVersion(std::string xml, const std::string& name, unsigned version) {
    const std::string attribute = "version=\"";
    const std::size_t begin = xml.find(attribute, xml.find('<' + name + ' ')) + attribute.size();
    return xml.replace(begin, xml.find('"', begin) - begin, std::to_string(version));
}

}  // namespace support
