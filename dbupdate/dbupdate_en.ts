<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>UpdateProfile</name>
    <message>
        <source>梯度1</source>
        <translation>Gradient 1</translation>
    </message>
    <message>
        <source>梯度2</source>
        <translation>Gradient 2</translation>
    </message>
    <message>
        <source>梯度3</source>
        <translation>Gradient 3</translation>
    </message>
    <message>
        <source>梯度4</source>
        <translation>Gradient 4</translation>
    </message>
    <message>
        <source>样本类型</source>
        <translation>Sample type</translation>
    </message>
    <message>
        <source>初始量[ul]</source>
        <translation>Initial volume [ul]</translation>
    </message>
    <message>
        <source>报警限[ul]</source>
        <translation>Alarm limit [ul]</translation>
    </message>
    <message>
        <source>中断限[ul]</source>
        <translation>Interruption limit [ul]</translation>
    </message>
    <message>
        <source>住院号</source>
        <translation>Inpatient No.</translation>
    </message>
</context>
<context>
    <name>UpdateRunner</name>
    <message>
        <source>another dbupdate (process %1 on %2) is working in this folder</source>
        <translation>another dbupdate (process %1 on %2) is working in this folder</translation>
    </message>
    <message>
        <source>another dbupdate is working in this folder</source>
        <translation>another dbupdate is working in this folder</translation>
    </message>
    <message>
        <source>the lock file cannot be created</source>
        <translation>the lock file cannot be created</translation>
    </message>
    <message>
        <source>dbupdate did not start: %1 (lock file %2); no database was opened</source>
        <translation>dbupdate did not start: %1 (lock file %2); no database was opened</translation>
    </message>
    <message>
        <source>the folder %1 cannot be created</source>
        <translation>the folder %1 cannot be created</translation>
    </message>
    <message>
        <source>%1 cannot be renamed to %2</source>
        <translation>%1 cannot be renamed to %2</translation>
    </message>
    <message>
        <source>%1: version %2 backed up to %3</source>
        <translation>%1: version %2 backed up to %3</translation>
    </message>
    <message>
        <source>%1: missing, will be created at version %2</source>
        <translation>%1: missing, will be created at version %2</translation>
    </message>
    <message>
        <source>%1: missing, will be created empty</source>
        <translation>%1: missing, will be created empty</translation>
    </message>
    <message>
        <source>%1: cannot be read as a database: %2</source>
        <translation>%1: cannot be read as a database: %2</translation>
    </message>
    <message>
        <source>%1: version %2, nothing to upgrade</source>
        <translation>%1: version %2, nothing to upgrade</translation>
    </message>
    <message>
        <source>%1: version %2, will be upgraded to version %3</source>
        <translation>%1: version %2, will be upgraded to version %3</translation>
    </message>
    <message>
        <source>%1: version %2, up to date</source>
        <translation>%1: version %2, up to date</translation>
    </message>
    <message>
        <source>dbupdate stopped: %1</source>
        <translation>dbupdate stopped: %1</translation>
    </message>
    <message>
        <source>; not upgraded: %1</source>
        <translation>; not upgraded: %1</translation>
    </message>
    <message>
        <source>%1 version %2</source>
        <translation>%1 version %2</translation>
    </message>
    <message>
        <source>%1 version %2 -&gt; %3</source>
        <translation>%1 version %2 -&gt; %3</translation>
    </message>
    <message>
        <source>%1 is at version %2 instead of %3</source>
        <translation>%1 is at version %2 instead of %3</translation>
    </message>
    <message>
        <source>dbupdate finished, but %1; see the statements that failed above</source>
        <translation>dbupdate finished, but %1; see the statements that failed above</translation>
    </message>
    <message>
        <source>dbupdate finished: %1</source>
        <translation>dbupdate finished: %1</translation>
    </message>
    <message>
        <source>dbupdate started in %1</source>
        <translation>dbupdate started in %1</translation>
    </message>
    <message>
        <source>%1 cannot be backed up (%2)</source>
        <translation>%1 cannot be backed up (%2)</translation>
    </message>
    <message>
        <source>the upgrade of %1 failed</source>
        <translation>the upgrade of %1 failed</translation>
    </message>
</context>
</TS>
