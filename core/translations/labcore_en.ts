<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Profile</name>
    <message>
        <source>无法加载配置文件 %1
%2</source>
        <translation>Cannot load the configuration file %1
%2</translation>
    </message>
    <message>
        <source>错误的配置文件 %1</source>
        <translation>Wrong configuration file %1</translation>
    </message>
    <message>
        <source>无法打开数据库文件 %1</source>
        <translation>Cannot open the database file %1</translation>
    </message>
    <message>
        <source>错误的数据库文件 %1</source>
        <translation>Wrong database file %1</translation>
    </message>
    <message>
        <source>不凝</source>
        <translation>No clot</translation>
    </message>
    <message>
        <source>---.-</source>
        <translation>---.-</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>!</source>
        <translation>!</translation>
    </message>
    <message>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <source>↓</source>
        <translation>↓</translation>
    </message>
    <message>
        <source>↑</source>
        <translation>↑</translation>
    </message>
</context>
<context>
    <name>PropertyItemModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>值</source>
        <translation>Value</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>无效的值</source>
        <translation>Invalid value</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>结果为空</source>
        <translation>Empty result</translation>
    </message>
    <message>
        <source>无标准曲线</source>
        <translation>No standard curve</translation>
    </message>
    <message>
        <source>标准曲线无效</source>
        <translation>Invalid standard curve</translation>
    </message>
    <message>
        <source>标准曲线设置错误</source>
        <translation>Standard curve set-up error</translation>
    </message>
    <message>
        <source>无效的计算方法</source>
        <translation>Invalid calculation method</translation>
    </message>
    <message>
        <source>计算所需的参数不存在</source>
        <translation>A parameter required for the calculation does not exist</translation>
    </message>
</context>
<context>
    <name>Serial</name>
    <message>
        <source>The port must be opened for reading, writing or both</source>
        <translation>The port must be opened for reading, writing or both</translation>
    </message>
    <message>
        <source>Unsupported baud rate: %1</source>
        <translation>Unsupported baud rate: %1</translation>
    </message>
    <message>
        <source>Unsupported number of data bits: %1</source>
        <translation>Unsupported number of data bits: %1</translation>
    </message>
    <message>
        <source>Unsupported parity: %1</source>
        <translation>Unsupported parity: %1</translation>
    </message>
    <message>
        <source>One and a half stop bits are not supported on this system</source>
        <translation>One and a half stop bits are not supported on this system</translation>
    </message>
    <message>
        <source>Unsupported stop bits: %1</source>
        <translation>Unsupported stop bits: %1</translation>
    </message>
    <message>
        <source>The port cannot run at %1 baud</source>
        <translation>The port cannot run at %1 baud</translation>
    </message>
    <message>
        <source>The port is in use by process %1 (lock file %2)</source>
        <translation>The port is in use by process %1 (lock file %2)</translation>
    </message>
    <message>
        <source>The port is in use (lock file %1)</source>
        <translation>The port is in use (lock file %1)</translation>
    </message>
    <message>
        <source>Cannot create the lock file %1: %2</source>
        <translation>Cannot create the lock file %1: %2</translation>
    </message>
    <message>
        <source>Cannot remove the abandoned lock file %1: %2</source>
        <translation>Cannot remove the abandoned lock file %1: %2</translation>
    </message>
</context>
</TS>
