<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:import href="valid.xsl"/>
  <xsl:template match="line"><l/></xsl:template>
</xsl:stylesheet>
