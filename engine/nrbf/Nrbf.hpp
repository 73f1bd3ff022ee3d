// MS-NRBF (the .NET binary formatter's stream format): one include for the
// reader, the writer, the generic graph and the runtime type helpers.
//
// Reading:   Graph g = engine::nrbf::Read(bytes, options);   // throws FormatError
//            g.root, g.ClassName(h), g.Field(h, "_uniqID")->AsInt32(), ...
// Writing:   Graph g; Builder b(g);
//            ClassDecl base{"QVTPC.Base", kGameAssembly, nullptr, {{"_uniqID", Access::Private,
//            Type::Primitive(PrimitiveType::Int32)}}}; Handle obj = b.Instance(base, values);           //
//            values: root class first Handle list = b.List(Type::Class("QVTPC.Base", kGameAssembly),
//            {Value::Ref(obj)}, ListModel...); std::vector<uint8_t> bytes = Write(g, list);
// The writer reproduces the formatter's bytes for the same graph: reading a
// file the formatter wrote and writing the graph again gives the same bytes.
// See Runtime.hpp for what is known about the runtime's system types and
// Writer.hpp for the id and record order rules.
#pragma once

#include "engine/nrbf/Format.hpp"
#include "engine/nrbf/Graph.hpp"
#include "engine/nrbf/Reader.hpp"
#include "engine/nrbf/Runtime.hpp"
#include "engine/nrbf/StreamWriter.hpp"
#include "engine/nrbf/Writer.hpp"
