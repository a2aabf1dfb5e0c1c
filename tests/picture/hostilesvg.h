#pragma once
// Drawings that take a renderer down: small recipes for the crafted files, so that nothing big is committed.
//   convolve(50): a filter matrix of 2,500 values, which librsvg 2.54's matrix code panics on (SIGSEGV);
//   longText(200000): one text element of that many characters, gigabytes of layout;
//   turbulence(): a rect under a turbulence of a million octaves, a rendering that does not end;
//   classesOnClasses(): a style rule of 80,000 classes and two elements of all of them (1.7 MB), billions of class
//   comparisons for whoever matches the rule naively.

#include <QByteArray>

namespace hostilesvg {

inline QByteArray classesOnClasses()
{
    QByteArray selector, classes;
    for (int i = 0; i < 80000; ++i) {
        selector += ".c" + QByteArray::number(i);
        classes += " c" + QByteArray::number(i);
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><style>" + selector +
           " { fill: url(#p) }</style><defs><pattern id='p'><rect/></pattern></defs><rect width='9' height='9' "
           "class='" +
           classes + "'/><rect width='9' height='9' class='" + classes + "'/></svg>";
}

inline QByteArray convolve(int order)
{
    QByteArray kernel;
    for (int i = 0; i < order * order; ++i)
        kernel += i ? " 1" : "1";
    return "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'><filter id='f'><feConvolveMatrix order='" +
           QByteArray::number(order) + "' kernelMatrix='" + kernel +
           "'/></filter><rect width='64' height='64' fill='#3080ff' filter='url(#f)'/></svg>";
}

inline QByteArray longText(int characters)
{
    QByteArray text;
    text.reserve(characters);
    while (text.size() < characters)
        text += "lorem ipsum ";
    text.truncate(characters);
    return "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='40'><text x='0' y='20'>" + text +
           "</text></svg>";
}

inline QByteArray turbulence()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><filter id='t'>"
           "<feTurbulence baseFrequency='0.05' numOctaves='1000000'/></filter>"
           "<rect width='100' height='100' filter='url(#t)'/></svg>";
}

} // namespace hostilesvg
